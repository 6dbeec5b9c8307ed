#pragma once

#include "commun/systeme.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor::memoire {

// The program's own setter: the tests change the environment as it does.
using systeme::fixer_la_variable;

// The variable that places the local data folder, and the one of the state folder (the journal).
#ifdef _WIN32
inline constexpr const char* variable_du_dossier_local = "LOCALAPPDATA";
inline constexpr const char* variable_du_dossier_d_etat = "LOCALAPPDATA";
#else
inline constexpr const char* variable_du_dossier_local = "XDG_DATA_HOME";
inline constexpr const char* variable_du_dossier_d_etat = "XDG_STATE_HOME";
#endif

// Environment variables set or removed for one test, put back as they were at the end.
class Environnement {
public:
    void fixer(const char* nom, const std::string& valeur)
    {
        garder(nom);
        fixer_la_variable(nom, valeur.c_str());
    }
    void retirer(const char* nom)
    {
        garder(nom);
        fixer_la_variable(nom, nullptr);
    }
    Environnement() = default;
    Environnement(const Environnement&) = delete;
    Environnement& operator=(const Environnement&) = delete;
    ~Environnement()
    {
        for (auto it = avant_.rbegin(); it != avant_.rend(); ++it) {
            fixer_la_variable(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
        }
    }

private:
    void garder(const char* nom)
    {
        const char* v = std::getenv(nom);
        avant_.emplace_back(nom, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> avant_;
};

} // namespace quillmoor::memoire

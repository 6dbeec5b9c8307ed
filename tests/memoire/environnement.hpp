#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor::memoire {

// Environment variables set or removed for one test, put back as they were at the end.
class Environnement {
public:
    void fixer(const char* nom, const std::string& valeur)
    {
        garder(nom);
        ::setenv(nom, valeur.c_str(), 1);
    }
    void retirer(const char* nom)
    {
        garder(nom);
        ::unsetenv(nom);
    }
    Environnement() = default;
    Environnement(const Environnement&) = delete;
    Environnement& operator=(const Environnement&) = delete;
    ~Environnement()
    {
        for (auto it = avant_.rbegin(); it != avant_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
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

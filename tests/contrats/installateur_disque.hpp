#pragma once

// What the benches of the real back ends share: a program in a temporary
// folder of its own, read and listed through the standard library.
#include "contrats/installateur_contrat.hpp"
#include "memoire/dossier_temporaire.hpp"

#include <fstream>
#include <iterator>

namespace quillmoor::contrats {

class BancSurDisque : public BancDInstallation {
public:
    explicit BancSurDisque(std::filesystem::path nom) : programme_(dossier_.chemin() / nom) {}

    std::filesystem::path programme() const override { return programme_; }
    std::optional<std::string> lire(const std::filesystem::path& fichier) const override
    {
        std::ifstream flux(fichier, std::ios::binary);
        if (!flux) {
            return std::nullopt;
        }
        return std::string{std::istreambuf_iterator<char>(flux), {}};
    }
    std::set<std::string> noms() const override
    {
        std::set<std::string> n;
        for (const auto& entree : std::filesystem::directory_iterator(dossier_.chemin())) {
            n.insert(entree.path().filename().string());
        }
        return n;
    }

protected:
    static void ecrire(const std::filesystem::path& chemin, const std::string& octets)
    {
        std::ofstream(chemin, std::ios::binary) << octets;
    }

    memoire::DossierTemporaire dossier_;
    memoire::DossierTemporaire publie_; // where the new version waits, as downloaded
    const std::filesystem::path programme_;
};

} // namespace quillmoor::contrats

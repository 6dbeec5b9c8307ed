#pragma once

// The program updates in memory: an installer that keeps "the program" as
// bytes, over the in-memory network.
#include "memoire/reseau_memoire.hpp"
#include "plateforme/installation_en_place.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::memoire {

// A folder in memory: each file its bytes, and whether a process runs from it.
struct DossierMemoire {
    struct Fichier {
        std::string octets;
        bool en_marche = false; // the file of a running program
    };
    std::mutex verrou;
    std::map<std::filesystem::path, Fichier> fichiers;
    // The process doing the install has been stopped: nothing it asks for
    // happens any more, as after a kill.
    bool arrete = false;
};

// The file primitives of an install in place over a folder in memory, of
// either kind: where a running program's file is replaceable (POSIX) or only
// renamable (Windows: no rename over an existing file, no removal of a
// running one). Several primitives may share one folder.
class FichiersMemoire final : public plateforme::FichiersEnPlace {
public:
    explicit FichiersMemoire(bool remplacable = true,
                             std::shared_ptr<DossierMemoire> dossier = std::make_shared<DossierMemoire>());

    bool fichier_en_marche_remplacable() const override { return remplacable_; }
    std::optional<plateforme::Obstacle> obstacle(const std::filesystem::path& executable) const override;
    Resultat<std::unique_ptr<plateforme::FichierNeuf>> creer(const std::filesystem::path& cible,
                                                             const std::filesystem::path& prefixe) override;
    Resultat<void> garder(const std::filesystem::path& cible, const std::filesystem::path& precedent) override;
    Resultat<void> renommer(const std::filesystem::path& de, const std::filesystem::path& vers) override;
    Resultat<void> supprimer(const std::filesystem::path& fichier) override;
    bool existe(const std::filesystem::path& fichier) const override;
    std::vector<std::filesystem::path> fichiers(const std::filesystem::path& dossier) const override;
    std::string en_texte(const std::filesystem::path& chemin) const override { return chemin.generic_string(); }

    [[nodiscard]] const std::shared_ptr<DossierMemoire>& dossier() const { return dossier_; }
    // The bytes of a file, or nothing when it does not exist.
    [[nodiscard]] std::optional<std::string> lire(const std::filesystem::path& fichier) const;
    void ecrire(const std::filesystem::path& fichier, std::string octets, bool en_marche = false);

private:
    const bool remplacable_;
    const std::shared_ptr<DossierMemoire> dossier_;
};

// Replaces "the program" in place as the Linux back end does, through the
// same protocol over a folder in memory holding `programme` and `precedent`:
// the previous one stays kept until kept for good or put back.
class InstallateurMemoire final : public plateforme::Installateur {
public:
    std::string plateforme() const override;
    std::optional<plateforme::Obstacle> obstacle() const override;
    Resultat<void> remplacer(std::string_view octets) override;
    bool programme_a_l_essai() const override;
    Resultat<void> garder_le_programme() override;
    Resultat<void> revenir_au_precedent() override;

    // Set them before a run, read them once it is over.
    mutable std::mutex verrou;
    std::string cle_de_plateforme = "linux-x86_64";
    std::string programme = "version A";
    std::optional<std::string> precedent;
    std::optional<plateforme::Obstacle> obstacle_joue;
    std::optional<std::string> echec_du_remplacement;
    // Called as a replacement starts, before anything is decided.
    std::function<void()> au_remplacement;
    int remplacements = 0; // done, failed ones not counted
    int gardes = 0;
    int retours = 0;

private:
    Resultat<void> sur_le_dossier(
        const std::function<Resultat<void>(plateforme::FichiersEnPlace&, const std::filesystem::path&)>& faire);
};

// A release document announcing `version` for `plateforme`, its file at `url`.
[[nodiscard]] std::string document_de_version(std::string_view version, std::string_view plateforme,
                                              std::string_view url, std::string_view signature);

} // namespace quillmoor::memoire

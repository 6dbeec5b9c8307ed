// The installer's contract against the in-memory folder, of both kinds: where
// a running program's file is replaceable, and where it can only be renamed.
#include "contrats/installateur_contrat.hpp"
#include "memoire/maj_memoire.hpp"

#include <mutex>
#include <utility>

namespace quillmoor::contrats {
namespace {

namespace fs = std::filesystem;
using memoire::DossierMemoire;
using memoire::FichiersMemoire;
using plateforme::EtapeDuRemplacement;

// The process stopped: the step after which it stops, and its folder.
std::optional<EtapeDuRemplacement> arret_demande;
// Not owned, and set only while remplacer_dans_un_processus runs the replacement. Both variables
// are global because suivre is handed over as a plain function, with no object to carry them.
DossierMemoire* dossier_en_cours = nullptr;

void suivre(EtapeDuRemplacement etape)
{
    // An empty optional equals no step, so a run without a stop never raises the flag.
    if (arret_demande == etape && dossier_en_cours != nullptr) {
        std::scoped_lock v(dossier_en_cours->verrou);
        dossier_en_cours->arrete = true;
    }
}

class BancMemoire final : public BancDInstallation {
public:
    // programme_ is declared after fichiers_, so it exists in this body but not yet in the
    // initializer list; the write has to stay here.
    explicit BancMemoire(bool remplacable) : fichiers_(remplacable) { fichiers_.ecrire(programme_, ancien()); }

    fs::path programme() const override { return programme_; }
    std::string ancien() const override { return "version A"; }
    std::string nouveau() const override { return "version B " + std::string(1 << 16, '#'); }

    bool remplacer_dans_un_processus(std::optional<EtapeDuRemplacement> arret) override
    {
        // The process runs from the program's file until it is stopped.
        fichiers_.ecrire(programme_, *fichiers_.lire(programme_), true);
        // Both globals must be in place before the replacement starts, since suivre reads them at
        // each step it is told of.
        arret_demande = arret;
        dossier_en_cours = fichiers_.dossier().get();
        const auto fait = plateforme::remplacer_en_place(fichiers_, programme_, nouveau(), &suivre, true);
        dossier_en_cours = nullptr;
        arret_demande.reset();
        // Taken only once the replacement has returned, because suivre takes the same lock during
        // it.
        std::scoped_lock v(fichiers_.dossier()->verrou);
        // Reads the flag and lowers it in one go, so the next run on this folder starts as not
        // stopped.
        const bool arrete = std::exchange(fichiers_.dossier()->arrete, false);
        // Goes through the whole folder rather than programme_ alone, since the replacement may
        // have moved the running file to another name.
        for (auto& [_, fichier] : fichiers_.dossier()->fichiers) {
            fichier.en_marche = false;
        }
        // With a stop asked for, success means the step was reached, whatever the replacement
        // itself returned. Asked to stop after ecrit, the run gives true if suivre saw ecrit, and
        // false if it went through without meeting it.
        return arret ? arrete : static_cast<bool>(fait);
    }

    plateforme::FichiersEnPlace& fichiers() override { return fichiers_; }
    std::unique_ptr<plateforme::Installateur> installateur() override
    {
        // A second FichiersMemoire over the same folder and of the same kind: what the installer
        // changes is visible through fichiers_, lire() and noms(). The key has to match .cle in
        // both entries of the suite below.
        return std::make_unique<plateforme::InstallateurEnPlace>(
            std::make_unique<FichiersMemoire>(fichiers_.fichier_en_marche_remplacable(), fichiers_.dossier()),
            programme_, "memoire-x86_64");
    }
    std::optional<std::string> lire(const fs::path& fichier) const override { return fichiers_.lire(fichier); }
    std::set<std::string> noms() const override
    {
        std::set<std::string> n;
        for (const fs::path& f : fichiers_.fichiers(programme_.parent_path())) {
            n.insert(f.filename().string());
        }
        return n;
    }

private:
    FichiersMemoire fichiers_;
    const fs::path programme_ = "/programme/quillmoor";
};

// The two kinds go through different steps. The replaceable one has a precedent_garde row and goes
// straight from "ancien" to "nouveau" at renomme; the other has a mis_de_cote row instead, after
// which the program is expected to be "absent" until renomme.
INSTANTIATE_TEST_SUITE_P(
    Memoire, ContratDeLInstallateur,
    testing::Values(BackEndDInstallation{.nom = "remplacable",
                                         .cle = "memoire-x86_64",
                                         .creer = [] { return std::make_unique<BancMemoire>(true); },
                                         .arrets = {{EtapeDuRemplacement::precedent_garde, 3, "ancien", true},
                                                    {EtapeDuRemplacement::cree, 3, "ancien", true},
                                                    {EtapeDuRemplacement::ecrit, 3, "ancien", true},
                                                    {EtapeDuRemplacement::synchronise, 3, "ancien", true},
                                                    {EtapeDuRemplacement::renomme, 2, "nouveau", true},
                                                    {std::nullopt, 2, "nouveau", true}}},
                    BackEndDInstallation{.nom = "renommable",
                                         .cle = "memoire-x86_64",
                                         .creer = [] { return std::make_unique<BancMemoire>(false); },
                                         .arrets = {{EtapeDuRemplacement::cree, 2, "ancien", false},
                                                    {EtapeDuRemplacement::ecrit, 2, "ancien", false},
                                                    {EtapeDuRemplacement::synchronise, 2, "ancien", false},
                                                    {EtapeDuRemplacement::mis_de_cote, 2, "absent", true},
                                                    {EtapeDuRemplacement::renomme, 2, "nouveau", true},
                                                    {std::nullopt, 2, "nouveau", true}}}),
    nom_du_back_end);

} // namespace
} // namespace quillmoor::contrats

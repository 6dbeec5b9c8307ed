#include "coquille/demarrage.hpp"

#include "commun/chronologie.hpp"
#include "commun/diagnostic.hpp"
#include "commun/dossiers.hpp"
#include "commun/etats.hpp"
#include "commun/fil.hpp"
#include "commun/journal.hpp"
#include "coquille/assemblage.hpp"
#include "coquille/crochets.hpp"
#include "coquille/entrees.hpp"
#include "interface/choix.hpp"
#include "interface/paquet.hpp"
#include "maj/essai_du_programme.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmoor::coquille {
namespace {

constexpr std::size_t pile_de_la_configuration = std::size_t{8} * 1024 * 1024;
constexpr int statut_d_abandon = 101;
// A program that is not the version it was installed as ends with this status;
// the process watching it has been told why.
constexpr int statut_d_une_autre_version = 1;

std::optional<Configuration> configuration_sur_grande_pile(const EntreesDuProcessus& entrees)
{
    std::optional<Resultat<Configuration>> resultat;
    auto fil =
        sur_un_fil_a_grande_pile(pile_de_la_configuration, [&] { resultat = construire_la_configuration(entrees); });
    if (!fil) {
        diagnostic("coquille", "unable to create thread with 8MiB stack");
        return std::nullopt;
    }
    if (!resultat || !*resultat) {
        diagnostic("coquille", fmt::format("la configuration generee a echoue pendant sa creation : {}",
                                           resultat ? resultat->error() : "aucun resultat"));
        return std::nullopt;
    }
    return std::move(**resultat);
}

plateforme::ReglagesDesFacilites reglages_des_facilites(const Configuration& configuration)
{
    return plateforme::ReglagesDesFacilites{
        .nom_du_produit = configuration.nom_du_produit,
        .version = configuration.version,
        .identifiant = configuration.identifiant,
        .nom_au_demarrage = configuration.nom_au_demarrage,
        .fenetre_principale = configuration.fenetre_principale,
        .automatisation = configuration.automatisation,
    };
}

} // namespace

int demarrer(int argc, char** argv, std::span<const std::uint8_t> paquet_embarque,
             const CreerLesFacilites& creer_les_facilites, const Sortie& sortie)
{
    std::shared_ptr<JournalFichier> journal;
    // The status is handed over before anything is torn down; the journal's
    // last lines are in the file by then, as the program ends there.
    const auto terminer = [&sortie, &journal](int statut) {
        if (journal) {
            journal->vider();
        }
        if (sortie) {
            sortie(statut);
        }
        return statut;
    };
    const auto abandonner = [&terminer](std::string_view erreur) {
        diagnostic("coquille", fmt::format("erreur pendant l'execution de l'application : {}", erreur));
        return terminer(statut_d_abandon);
    };
    const EntreesDuProcessus entrees = lire_les_entrees();
    const auto lue = configuration_sur_grande_pile(entrees);
    if (!lue) {
        return terminer(statut_d_abandon);
    }
    const Configuration& configuration = *lue;
    marquer("configuration construite");
    // Without a state folder the program runs all the same, its lines on standard error only.
    if (auto etat = dossier_d_etat(configuration.identifiant)) {
        journal = std::make_shared<JournalFichier>(fichier_du_journal(*etat));
    }
    const JournalDuProcessus journal_ouvert(journal);

    // A second launch only hands its arguments over: it must not take part in the
    // interface choice (it would count a trial launch or delete the bundle the
    // running instance serves).
    plateforme::Facilites facilites = creer_les_facilites(reglages_des_facilites(configuration));
    marquer("facilites creees");
    if (auto statut = facilites.application->transmettre_si_deja_lancee(argc, argv)) {
        return terminer(*statut);
    }
    marquer("instance unique verifiee");
    // Started under watch after an update, but not the release it was installed
    // as: it must neither count a launch nor install anything.
    if (!maj::accepter_la_version_installee(*facilites.application, configuration.version)) {
        return terminer(statut_d_une_autre_version);
    }

    // The pages of this launch, chosen before any window exists: a stored bundle, or
    // else the embedded pages, unpacked only then so that one set stays in memory.
    auto choisie = interface::choisir_l_interface(entrees_du_choix(configuration, entrees));
    std::optional<interface::PaquetDeplie> pages = std::move(choisie.pages);
    if (!pages) {
        auto embarquees = interface::deplier_le_paquet(paquet_embarque);
        if (!embarquees) {
            return abandonner(fmt::format("pages embarquees : {}", embarquees.error()));
        }
        pages = std::move(*embarquees);
    }
    marquer("pages depliees");

    Etats etats;
    enregistrer_les_etats(etats, std::move(choisie.choix));
    Assemblage assemblage(configuration, entrees, facilites, etats, journal,
                          std::vector<std::string>(argv, argv + argc));

    marquer("boucle lancee");
    const auto statut = assemblage.application.executer(argc, argv, crochets_du_lancement(assemblage, *pages));
    if (!statut) {
        return abandonner(statut.error());
    }
    return terminer(*statut);
}

} // namespace quillmoor::coquille

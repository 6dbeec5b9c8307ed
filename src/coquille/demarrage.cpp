#include "coquille/demarrage.hpp"

#include "bureau/tenue.hpp"
#include "commun/diagnostic.hpp"
#include "commun/fil.hpp"
#include "commun/runtime.hpp"
#include "coquille/etats.hpp"
#include "coquille/garde_quitter.hpp"
#include "coquille/pont.hpp"
#include "coquille/principale.hpp"
#include "interface/interface_du_lancement.hpp"
#include "interface/paquet.hpp"
#include "maj/maj_au_lancement.hpp"
#include "presence/rpc_state.hpp"
#include "presence/statut.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace quillmoor {
namespace {

constexpr std::size_t pile_de_la_configuration = 8U * 1024U * 1024U;
constexpr int statut_d_abandon = 101;

[[noreturn]] void terminer(int statut)
{
    // Background tasks may sit in a network call: they must not hold the process.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(statut);
}

[[noreturn]] void abandonner(std::string_view erreur)
{
    diagnostic("coquille", fmt::format("erreur pendant l'execution de l'application : {}", erreur));
    terminer(statut_d_abandon);
}

Configuration configuration_sur_grande_pile()
{
    std::optional<Resultat<Configuration>> resultat;
    auto fil = sur_un_fil_a_grande_pile(pile_de_la_configuration, [&] { resultat = construire_la_configuration(); });
    if (!fil) {
        diagnostic("coquille", "unable to create thread with 8MiB stack");
        terminer(statut_d_abandon);
    }
    if (!resultat || !*resultat) {
        diagnostic("coquille", fmt::format("la configuration generee a echoue pendant sa creation : {}",
                                           resultat ? resultat->error() : "aucun resultat"));
        terminer(statut_d_abandon);
    }
    return std::move(**resultat);
}

} // namespace

void demarrer(int argc, char** argv, std::span<const std::uint8_t> paquet_embarque,
              const CreerLesFacilites& creer_les_facilites)
{
    const Configuration configuration = configuration_sur_grande_pile();

    // The pages of this launch, chosen before any window exists.
    auto pages = interface::deplier_le_paquet(paquet_embarque);
    if (!pages) {
        abandonner(fmt::format("pages embarquees : {}", pages.error()));
    }
    InterfaceDuLancement choix{
        .version_servie = std::nullopt,
        .cle = configuration.cle_publique,
        .version_de_la_coquille = configuration.version,
    };

    plateforme::Facilites facilites = creer_les_facilites(configuration);

    Etats etats;
    etats.enregistrer<RpcState>();
    etats.enregistrer<Statut>();
    etats.enregistrer<GardeQuitter>();
    etats.enregistrer<Tenue>();
    etats.enregistrer<MajAuLancement>();
    etats.enregistrer<InterfaceDuLancement>(std::move(choix));

    Runtime runtime;
    plateforme::Application& application = *facilites.application;
    Contexte contexte{
        .configuration = configuration,
        .etats = etats,
        .coquille = application,
        .ouvreur = *facilites.ouvreur,
        .http = *facilites.http,
        .runtime = runtime,
    };
    Pont pont(contexte);

    plateforme::Crochets crochets;
    crochets.commande = [&pont](const Appel& appel, Reponse reponse) { pont.traiter(appel, std::move(reponse)); };
    crochets.evenement_fenetre = [](plateforme::EvenementFenetre&) {};
    crochets.installation = [&application]() -> Resultat<void> {
        // No launch splash in this build: the main window shows at once.
        (void)application.demander("main", plateforme::DemandeFenetre::montrer);
        // WebKitGTK has no find bar of its own: Ctrl+F already reaches the page untouched.
        return {};
    };
    crochets.boucle = [](plateforme::EvenementBoucle) {};
    crochets.deuxieme_lancement = [&application](const std::vector<std::string>&, const std::string&) {
        montrer_la_principale(application);
    };

    const auto statut = application.executer(argc, argv, configuration, *pages, std::move(crochets));
    if (!statut) {
        abandonner(statut.error());
    }
    terminer(*statut);
}

} // namespace quillmoor

#include "coquille/demarrage.hpp"

#include "bureau/bureau.hpp"
#include "bureau/fenetre.hpp"
#include "bureau/liens_profonds.hpp"
#include "bureau/plateau.hpp"
#include "bureau/rangement.hpp"
#include "bureau/tenue.hpp"
#include "commun/chronologie.hpp"
#include "commun/diagnostic.hpp"
#include "commun/dossiers.hpp"
#include "commun/etats.hpp"
#include "commun/fil.hpp"
#include "commun/horloge.hpp"
#include "commun/journal.hpp"
#include "commun/runtime.hpp"
#include "commun/systeme.hpp"
#include "coquille/entrees.hpp"
#include "coquille/garde.hpp"
#include "coquille/garde_quitter.hpp"
#include "coquille/navigation.hpp"
#include "coquille/pages.hpp"
#include "coquille/pont.hpp"
#include "interface/choix.hpp"
#include "interface/essai.hpp"
#include "interface/interface_du_lancement.hpp"
#include "interface/manifeste.hpp"
#include "interface/paquet.hpp"
#include "interface/veille.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/maj_au_lancement.hpp"
#include "maj/marque.hpp"
#include "maj/tache.hpp"
#include "plateforme/coquille.hpp"
#include "pont/scripts.hpp"
#include "presence/fil_de_presence.hpp"
#include "presence/rpc_state.hpp"
#include "presence/statut.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace quillmoor::coquille {
namespace {

using interface::InterfaceDuLancement;
using maj::MajAuLancement;

using bureau::au_deuxieme_lancement;
using bureau::Bureau;
using bureau::creer_le_plateau;
using bureau::enregistrer_la_place;
using bureau::Fenetrage;
using bureau::LiensProfonds;
using bureau::ouvrir_le_lancement;
using bureau::retenir_la_place;
using bureau::Tenue;
using presence::FilDePresence;
using presence::ReglagesDeLaPresence;
using presence::RpcState;
using presence::Statut;

constexpr std::size_t pile_de_la_configuration = std::size_t{8} * 1024 * 1024;
constexpr int statut_d_abandon = 101;
// A program that is not the version it was installed as ends with this status;
// the process watching it has been told why.
constexpr int statut_d_une_autre_version = 1;

// Builds the configuration on a separate thread with a larger stack and brings the result back
// through a captured local. A failure is logged here and comes out as an empty value, so the
// caller has nothing to add.
std::optional<Configuration> configuration_sur_grande_pile()
{
    // Two levels: the outer optional stays empty if the work never ran, the inner result tells
    // whether the construction succeeded.
    std::optional<Resultat<Configuration>> resultat;
    // `resultat` is captured by reference and read just after this call, so the work has to be
    // finished when it returns.
    auto fil = sur_un_fil_a_grande_pile(pile_de_la_configuration, [&] { resultat = construire_la_configuration(); });
    if (!fil) {
        diagnostic("coquille", "unable to create thread with 8MiB stack");
        return std::nullopt;
    }
    // The order of the two tests matters: the inner result may only be looked at once the optional
    // is known to hold one. The message makes the same distinction before it calls `error()`.
    if (!resultat || !*resultat) {
        diagnostic("coquille", fmt::format("la configuration generee a echoue pendant sa creation : {}",
                                           resultat ? resultat->error() : "aucun resultat"));
        return std::nullopt;
    }
    // The first `*` opens the optional and the second the result; the configuration is moved out
    // because the local ends here.
    return std::move(**resultat);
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
    const auto lue = configuration_sur_grande_pile();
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
    plateforme::Facilites facilites = creer_les_facilites(plateforme::ReglagesDesFacilites{
        .nom_du_produit = configuration.nom_du_produit,
        .version = configuration.version,
        .identifiant = configuration.identifiant,
        .nom_au_demarrage = configuration.nom_au_demarrage,
        .fenetre_principale = configuration.fenetre_principale,
        .automatisation = configuration.automatisation,
    });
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
    auto choisie = interface::choisir_l_interface(entrees_du_choix(configuration));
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
    etats.enregistrer<RpcState>();
    etats.enregistrer<Statut>();
    etats.enregistrer<GardeQuitter>();
    etats.enregistrer<Tenue>();
    etats.enregistrer<MajAuLancement>();
    etats.enregistrer<InterfaceDuLancement>(std::move(choisie.choix));

    Runtime runtime;
    plateforme::Application& application = *facilites.application;
    Contexte contexte{
        .configuration = configuration,
        .etats = etats,
        .coquille = application,
        .ouvreur = *facilites.ouvreur,
        .http = *facilites.http,
        .runtime = runtime,
        .discord = facilites.discord.get(),
        .assistance = facilites.assistance.get(),
        .journal = journal,
    };
    Fenetrage fenetrage{
        .coquille = application,
        .tenue = etats.obtenir<Tenue>(),
        .dossier = [&configuration]() -> std::optional<std::filesystem::path> {
            // The system's folder, whatever APPDATA holds: a placement kept
            // under a relative APPDATA would never be written.
            auto d = dossier_itinerant_du_systeme(configuration.identifiant);
            return d ? std::optional(*d) : std::nullopt;
        },
    };
    contexte.fenetrage = &fenetrage;
    // Links of the application's scheme, starting with this launch's own command line.
    LiensProfonds liens({configuration.schema_des_liens});
    (void)liens.recevoir(std::vector<std::string>(argv, argv + argc));
    Bureau bureau{
        .coffre = *facilites.coffre,
        .notifications = *facilites.notifications,
        .demarrage = *facilites.demarrage,
        .plateau = *facilites.plateau,
        .liens = liens,
    };
    contexte.bureau = &bureau;
    // A page waiting for the credential store has drawn nothing yet: the splash stays.
    fenetrage.lancement_retenu = [&bureau] { return bureau.lectures_du_trousseau.load() > 0; };
    maj::FaciliteDeMaj facilite_de_maj(*facilites.http, *facilites.installateur,
                                       maj::ReglagesDeMaj{
                                           .point_d_acces = configuration.origine + "/updates/latest.json",
                                           .cle_publique = configuration.cle_publique,
                                           .version_courante = configuration.version,
                                       });
    maj::ContexteDeMaj mises_a_jour{
        .boucle = application,
        .fenetres = application,
        .vues = application,
        .maj = etats.obtenir<MajAuLancement>(),
        .raison_d_attendre =
            [&etats] { return raison_d_attendre(etats.obtenir<GardeQuitter>(), etats.obtenir<MajAuLancement>()); },
        .facilite = facilite_de_maj,
        .runtime = runtime,
        .enregistrer_la_place = [&fenetrage] { enregistrer_la_place(fenetrage); },
        .dossier = fenetrage.dossier,
    };
    contexte.maj = &mises_a_jour;
    // Test builds make a silent new program fail its trial sooner.
    if (const char* essai = std::getenv("QUILLMOOR_ESSAI_DU_PROGRAMME_S");
        configuration.automatisation && essai != nullptr) {
        mises_a_jour.durees.essai_du_programme = maj::periode_de_veille(essai);
    }
    interface::VeilleDeLInterface veille {
        .interface = etats.obtenir<InterfaceDuLancement>(), .http = *facilites.http, .runtime = runtime,
        .adresse_du_manifeste =
            interface::adresse_du_manifeste(std::getenv("QUILLMOOR_INTERFACE_MANIFESTE"), configuration.origine),
        .boucle = application, .fenetres = application,
        .relance = avant_la_relance(etats.obtenir<MajAuLancement>(), etats.obtenir<GardeQuitter>(), fenetrage.dossier),
    };
    Pont pont(contexte);

    plateforme::Crochets crochets;
    // The program's ready point: its main page reached the bridge and had an
    // answer. What comes after (the credential store's prompt, the service)
    // waits on others, and must not decide whether a release works.
    crochets.message = [&pont, &mises_a_jour, adresse = application.adresse_des_pages()](
                           const plateforme::MessageDeLaPage& message, plateforme::RenvoiAuPont renvoi) {
        if (message.label != "main" || mises_a_jour.pret.load()) {
            pont.recevoir(message, adresse, std::move(renvoi));
            return;
        }
        pont.recevoir(message, adresse, [&mises_a_jour, renvoi = std::move(renvoi)](std::string texte) {
            renvoi(std::move(texte));
            maj::programme_pret(mises_a_jour);
        });
        maj::page_en_attente(mises_a_jour);
    };
    crochets.script_du_pont = [envoi = application.expression_d_envoi(), origine = configuration.origine](
                                  std::string_view jeton) { return pont::script_du_pont(envoi, jeton, origine); };
    crochets.script_d_evenement = pont::script_d_evenement;
    crochets.servir = [&configuration, &pages = *pages](std::string_view chemin) {
        return servir_la_page(configuration, pages, chemin);
    };
    bureau::RangementDeLaPrincipale rangement(application, bureau.plateau, [&application, &etats] {
        demander_a_quitter(application, etats.obtenir<GardeQuitter>(), maintenant_ms());
    });
    crochets.evenement_fenetre = [&fenetrage, &application, &rangement](plateforme::EvenementFenetre& evenement) {
        retenir_la_place(fenetrage, evenement);
        rangement.recevoir(evenement);
        if (!evenement.empecher_la_fermeture) {
            gerer_la_fermeture(application, evenement);
        }
    };
    std::unique_ptr<FilDePresence> presence; // runs for the life of the process
    const auto installer = [&configuration, &application, &fenetrage, &contexte, &presence, &bureau, &etats,
                            &mises_a_jour, &veille, &rangement]() -> Resultat<void> {
        // Before anything else: a hidden restart keeps the whole launch in the tray.
        const bool cache = maj::lire_la_marque(mises_a_jour.maj, mises_a_jour.dossier, mises_a_jour.horloge);
        maj::annoncer_les_refus(mises_a_jour);
        const auto periode = maj::periode_de_veille(std::getenv("QUILLMOOR_VEILLE_MAJ_S"));
        maj::demarrer_les_recherches(mises_a_jour, std::getenv("QUILLMOOR_SANS_MAJ_AU_LANCEMENT"), periode);
        // Switched off, or without a folder or key: no bundle can be stored nor checked.
        if (veille.interface.dossier && veille.interface.cle) {
            contexte.runtime.lancer(interface::veiller_sur_l_interface(veille, periode));
        }
        if (auto& interface = etats.obtenir<InterfaceDuLancement>(); interface.a_l_essai.load()) {
            contexte.runtime.lancer(interface::surveiller_l_essai(interface, application, contexte.runtime,
                                                                  durees_de_l_essai(configuration)));
        }
        if (!cache && !ouvrir_le_lancement(fenetrage)) {
            (void)application.demander("main", plateforme::DemandeFenetre::montrer); // a plain show, nothing else
        }
        presence = std::make_unique<FilDePresence>(
            contexte.etats.obtenir<Statut>(), application, application, *contexte.discord, contexte.runtime.temps(),
            ReglagesDeLaPresence{.application = contexte.configuration.discord_app_id,
                                 .origine = contexte.configuration.origine});
        // Closing the window only hides it: without the tray nothing could bring it back.
        if (auto plateau = creer_le_plateau(bureau.plateau, application,
                                            [&application, &etats] {
                                                demander_a_quitter(application, etats.obtenir<GardeQuitter>(),
                                                                   maintenant_ms());
                                            });
            !plateau) {
            return plateau;
        }
        // Without a host the icon is no way back: a closed window then stays in the task bar.
        bureau.plateau.suivre_l_hote([&rangement](bool present) { rangement.changement_d_hote(present); });
        // A click on a notification brings the window forward, as the tray's icon does.
        bureau.notifications.au_clic([&application] { montrer_la_principale(application); });
        // WebKitGTK has no find bar of its own: Ctrl+F already reaches the page untouched.
        return {};
    };
    // What the setup throws becomes an error of the launch, said in a line,
    // rather than an abort at every launch.
    crochets.installation = [installer]() -> Resultat<void> {
        try {
            return installer();
        } catch (const std::exception& e) {
            return Echec(fmt::format("installation : {}", e.what()));
        }
    };
    crochets.boucle = [&fenetrage](plateforme::EvenementBoucle evenement) {
        if (evenement == plateforme::EvenementBoucle::sortie) {
            enregistrer_la_place(fenetrage);
        }
    };
    // The session is ending: the page is not asked (nobody would answer), the
    // program leaves as a quit does, placement saved.
    crochets.fin_de_la_session = [&application](std::string_view raison) {
        diagnostic("coquille", fmt::format("fin de la session ({}) : l'application se ferme", raison));
        application.sortir(0);
    };
    crochets.deuxieme_lancement = [&application, &liens](const std::vector<std::string>& arguments,
                                                         const std::string&) {
        au_deuxieme_lancement(liens, application, arguments);
    };

    crochets.navigation = [&configuration, &ouvreur = contexte.ouvreur, pages = application.adresse_des_pages()](
                              std::string_view label, const plateforme::DemandeDeNavigation& demande) {
        switch (decider_la_navigation(configuration, demande, pages)) {
        case SuiteDeNavigation::charger: return true;
        case SuiteDeNavigation::ouvrir_dans_le_navigateur:
            if (auto ouvert = ouvreur.ouvrir(demande.url); !ouvert) {
                diagnostic("coquille", fmt::format("lien non ouvert ({}) : {}", label, ouvert.error()));
            }
            return false;
        case SuiteDeNavigation::refuser: break;
        }
        diagnostic("coquille", fmt::format("navigation refusee ({}) : {}", label, demande.url));
        return false;
    };

    crochets.essai_du_programme = [&mises_a_jour] { return maj::essai_a_surveiller(mises_a_jour); };
    crochets.fin_de_l_essai = [&mises_a_jour, &configuration](const plateforme::IssueDuDemarrage& issue) {
        maj::conclure_l_essai(mises_a_jour, issue);
        // Test builds run an older version than they are: the program put back
        // starts again as the version it ran as.
        if (configuration.automatisation && issue.demarrage != plateforme::Demarrage::pret) {
            systeme::fixer_la_variable("QUILLMOOR_VERSION_DE_TEST", configuration.version.c_str());
        }
    };

    marquer("boucle lancee");
    const auto statut = application.executer(argc, argv, std::move(crochets));
    if (!statut) {
        return abandonner(statut.error());
    }
    return terminer(*statut);
}

} // namespace quillmoor::coquille

#include "coquille/assemblage.hpp"

#include "bureau/plateau.hpp"
#include "bureau/tenue.hpp"
#include "commun/dossiers.hpp"
#include "commun/horloge.hpp"
#include "coquille/garde.hpp"
#include "coquille/garde_quitter.hpp"
#include "interface/essai.hpp"
#include "interface/interface_du_lancement.hpp"
#include "interface/manifeste.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/maj_au_lancement.hpp"
#include "maj/marque.hpp"
#include "presence/rpc_state.hpp"
#include "presence/statut.hpp"

namespace quillmoor::coquille {
namespace {

using interface::InterfaceDuLancement;
using maj::MajAuLancement;

// The system's folder, whatever APPDATA holds: a placement kept under a
// relative APPDATA would never be written.
std::optional<std::filesystem::path> dossier_itinerant(const Configuration& configuration)
{
    auto d = dossier_itinerant_du_systeme(configuration.identifiant);
    return d ? std::optional(*d) : std::nullopt;
}

} // namespace

void enregistrer_les_etats(Etats& etats, interface::ChoixDeLInterface choix)
{
    etats.enregistrer<presence::RpcState>();
    etats.enregistrer<presence::Statut>();
    etats.enregistrer<GardeQuitter>();
    etats.enregistrer<bureau::Tenue>();
    etats.enregistrer<MajAuLancement>();
    etats.enregistrer<InterfaceDuLancement>(std::move(choix));
}

Assemblage::Assemblage(const Configuration& configuration_, const EntreesDuProcessus& entrees_,
                       plateforme::Facilites& facilites, Etats& etats_, std::shared_ptr<JournalFichier> journal,
                       const std::vector<std::string>& arguments)
    : configuration(configuration_), entrees(entrees_), application(*facilites.application),
      ouvreur(*facilites.ouvreur), discord(*facilites.discord),
      etats(etats_), fenetrage{
                         .fenetres = application,
                         .vues = application,
                         .boucle = application,
                         .tenue = etats.obtenir<bureau::Tenue>(),
                         .dossier = [this] { return dossier_itinerant(configuration); },
                         // A page waiting for the credential store has drawn nothing yet: the splash stays.
                         .lancement_retenu = [this] { return bureau.lectures_du_trousseau.load() > 0; },
                     },
      // Links of the application's scheme, starting with this launch's own command line.
      liens({configuration.schema_des_liens}),
      bureau{
          .coffre = *facilites.coffre,
          .notifications = *facilites.notifications,
          .demarrage = *facilites.demarrage,
          .plateau = *facilites.plateau,
          .liens = liens,
      },
      facilite_de_maj(*facilites.http, *facilites.installateur,
                      maj::ReglagesDeMaj{
                          .point_d_acces = configuration.origine + "/updates/latest.json",
                          .cle_publique = configuration.cle_publique,
                          .version_courante = configuration.version,
                      }),
      mises_a_jour{
          .boucle = application,
          .fenetres = application,
          .vues = application,
          .maj = etats.obtenir<MajAuLancement>(),
          .raison_d_attendre =
              [this] { return raison_d_attendre(etats.obtenir<GardeQuitter>(), etats.obtenir<MajAuLancement>()); },
          .facilite = facilite_de_maj,
          .runtime = runtime,
          .enregistrer_la_place = [this] { bureau::enregistrer_la_place(fenetrage); },
          .dossier = fenetrage.dossier,
          // Test builds make a silent new program fail its trial sooner.
          .durees = {.essai_du_programme =
                         essai_du_programme(configuration, entrees, maj::DureesDeMaj{}.essai_du_programme)},
      },
      veille{
          .interface = etats.obtenir<InterfaceDuLancement>(),
          .http = *facilites.http,
          .runtime = runtime,
          .adresse_du_manifeste =
              interface::adresse_du_manifeste(valeur_ou_nul(entrees.manifeste), configuration.origine),
          .boucle = application,
          .fenetres = application,
          .relance = avant_la_relance(etats.obtenir<MajAuLancement>(), etats.obtenir<GardeQuitter>(), fenetrage.dossier,
                                      horloge_de(runtime.temps())),
      },
      contexte{
          .configuration = configuration,
          .etats = etats,
          .coquille = application,
          .ouvreur = ouvreur,
          .http = *facilites.http,
          .runtime = runtime,
          .fenetrage = fenetrage,
          .discord = discord,
          .bureau = bureau,
          .maj = mises_a_jour,
          .assistance = facilites.assistance.get(),
          .journal = std::move(journal),
      },
      pont(contexte), rangement(application, application, bureau.plateau, [this] {
          demander_a_quitter(application, etats.obtenir<GardeQuitter>(), en_ms(runtime.temps()));
      })
{
    // Every date a rule compares comes from the runtime's one time source.
    fenetrage.horloge = horloge_de(runtime.temps());
    mises_a_jour.horloge = horloge_de(runtime.temps());
    (void)liens.recevoir(arguments);
}

Assemblage::~Assemblage() = default;

Resultat<void> installer(Assemblage& a)
{
    auto& application = a.application;
    auto& maj = a.mises_a_jour;
    // Before anything else: a hidden restart keeps the whole launch in the tray.
    const bool cache = maj::lire_la_marque(maj.maj, maj.dossier, maj.horloge);
    maj::annoncer_les_refus(maj);
    const auto periode = periode_de_veille(a.entrees);
    maj::demarrer_les_recherches(maj, valeur_ou_nul(a.entrees.sans_maj), periode);
    // Switched off, or without a folder or key: no bundle can be stored nor checked.
    if (a.veille.interface.dossier && a.veille.interface.cle) {
        a.runtime.lancer(interface::veiller_sur_l_interface(a.veille, periode));
    }
    if (auto& interface = a.etats.obtenir<InterfaceDuLancement>(); interface.a_l_essai.load()) {
        a.runtime.lancer(interface::surveiller_l_essai(interface, application, application, a.runtime,
                                                       durees_de_l_essai(a.configuration, a.entrees)));
    }
    if (!cache && !bureau::ouvrir_le_lancement(a.fenetrage)) {
        (void)application.demander("main", plateforme::DemandeFenetre::montrer); // a plain show, nothing else
    }
    a.presence = std::make_unique<presence::FilDePresence>(
        a.etats.obtenir<presence::Statut>(), application, application, a.discord, a.runtime.temps(),
        presence::ReglagesDeLaPresence{.application = a.configuration.discord_app_id,
                                       .origine = a.configuration.origine});
    // Closing the window only hides it: without the tray nothing could bring it back.
    if (auto plateau = bureau::creer_le_plateau(a.bureau.plateau, application,
                                                [&application, &etats = a.etats, &temps = a.runtime.temps()] {
                                                    demander_a_quitter(application, etats.obtenir<GardeQuitter>(),
                                                                       en_ms(temps));
                                                });
        !plateau) {
        return plateau;
    }
    // Without a host the icon is no way back: a closed window then stays in the task bar.
    a.bureau.plateau.suivre_l_hote([&rangement = a.rangement](bool present) { rangement.changement_d_hote(present); });
    // A click on a notification brings the window forward, as the tray's icon does.
    a.bureau.notifications.au_clic([&application] { plateforme::montrer_la_principale(application); });
    // WebKitGTK has no find bar of its own: Ctrl+F already reaches the page untouched.
    return {};
}

} // namespace quillmoor::coquille

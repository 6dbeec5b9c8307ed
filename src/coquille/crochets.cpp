#include "coquille/crochets.hpp"

#include "bureau/fenetre.hpp"
#include "bureau/liens_profonds.hpp"
#include "commun/diagnostic.hpp"
#include "commun/systeme.hpp"
#include "coquille/garde.hpp"
#include "coquille/navigation.hpp"
#include "coquille/pages.hpp"
#include "maj/essai_du_programme.hpp"
#include "pont/scripts.hpp"

#include <fmt/format.h>

#include <exception>

namespace quillmoor::coquille {
namespace {

// The program's ready point: its main page reached the bridge and had an
// answer. What comes after (the credential store's prompt, the service)
// waits on others, and must not decide whether a release works.
void recevoir_de_la_page(Assemblage& a, std::string_view adresse, const plateforme::MessageDeLaPage& message,
                         plateforme::RenvoiAuPont renvoi)
{
    auto& maj = a.mises_a_jour;
    if (message.label != "main" || maj.pret.load()) {
        a.pont.recevoir(message, adresse, std::move(renvoi));
        return;
    }
    a.pont.recevoir(message, adresse, [&maj, renvoi = std::move(renvoi)](std::string texte) {
        renvoi(std::move(texte));
        maj::programme_pret(maj);
    });
    maj::page_en_attente(maj);
}

bool naviguer(Assemblage& a, std::string_view pages, std::string_view label,
              const plateforme::DemandeDeNavigation& demande)
{
    switch (decider_la_navigation(a.configuration, demande, pages)) {
    case SuiteDeNavigation::charger: return true;
    case SuiteDeNavigation::ouvrir_dans_le_navigateur:
        if (auto ouvert = a.ouvreur.ouvrir(demande.url); !ouvert) {
            diagnostic("coquille", fmt::format("lien non ouvert ({}) : {}", label, ouvert.error()));
        }
        return false;
    case SuiteDeNavigation::refuser: break;
    }
    diagnostic("coquille", fmt::format("navigation refusee ({}) : {}", label, demande.url));
    return false;
}

void fin_de_l_essai(Assemblage& a, const plateforme::IssueDuDemarrage& issue)
{
    maj::conclure_l_essai(a.mises_a_jour, issue);
    // Test builds run an older version than they are: the program put back
    // starts again as the version it ran as.
    if (a.configuration.automatisation && issue.demarrage != plateforme::Demarrage::pret) {
        systeme::fixer_la_variable("QUILLMOOR_VERSION_DE_TEST", a.configuration.version.c_str());
    }
}

} // namespace

plateforme::Crochets crochets_du_lancement(Assemblage& a, const interface::SourceDeContenu& pages)
{
    auto& application = a.application;
    plateforme::Crochets crochets;
    crochets.message = [&a, adresse = application.adresse_des_pages()](const plateforme::MessageDeLaPage& message,
                                                                       plateforme::RenvoiAuPont renvoi) {
        recevoir_de_la_page(a, adresse, message, std::move(renvoi));
    };
    crochets.script_du_pont = [envoi = application.expression_d_envoi(), origine = a.configuration.origine](
                                  std::string_view jeton) { return pont::script_du_pont(envoi, jeton, origine); };
    crochets.script_d_evenement = pont::script_d_evenement;
    crochets.servir = [&configuration = a.configuration, &pages](std::string_view chemin) {
        return servir_la_page(configuration, pages, chemin);
    };
    crochets.evenement_fenetre = [&a](plateforme::EvenementFenetre& evenement) {
        bureau::retenir_la_place(a.fenetrage, evenement);
        a.rangement.recevoir(evenement);
        if (!evenement.empecher_la_fermeture) {
            gerer_la_fermeture(a.application, evenement);
        }
    };
    // What the setup throws becomes an error of the launch, said in a line,
    // rather than an abort at every launch.
    crochets.installation = [&a]() -> Resultat<void> {
        try {
            return installer(a);
        } catch (const std::exception& e) {
            return Echec(fmt::format("installation : {}", e.what()));
        }
    };
    crochets.boucle = [&fenetrage = a.fenetrage](plateforme::EvenementBoucle evenement) {
        if (evenement == plateforme::EvenementBoucle::sortie) {
            bureau::enregistrer_la_place(fenetrage);
        }
    };
    // The session is ending: the page is not asked (nobody would answer), the
    // program leaves as a quit does, placement saved.
    crochets.fin_de_la_session = [&application](std::string_view raison) {
        diagnostic("coquille", fmt::format("fin de la session ({}) : l'application se ferme", raison));
        application.sortir(0);
    };
    crochets.deuxieme_lancement = [&a](const std::vector<std::string>& arguments, const std::string&) {
        bureau::au_deuxieme_lancement(a.liens, a.application, a.application, arguments);
    };
    crochets.navigation = [&a, pages = application.adresse_des_pages()](
                              std::string_view label, const plateforme::DemandeDeNavigation& demande) {
        return naviguer(a, pages, label, demande);
    };
    crochets.essai_du_programme = [&maj = a.mises_a_jour] { return maj::essai_a_surveiller(maj); };
    crochets.fin_de_l_essai = [&a](const plateforme::IssueDuDemarrage& issue) { fin_de_l_essai(a, issue); };
    return crochets;
}

} // namespace quillmoor::coquille

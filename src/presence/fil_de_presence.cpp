#include "presence/fil_de_presence.hpp"

#include "commun/diagnostic.hpp"
#include "plateforme/boucle.hpp"
#include "presence/activites.hpp"

#include <fmt/format.h>

#include <exception>

namespace quillmoor::presence {
namespace {

void ecrire(const ReglagesDeLaPresence& reglages, std::string_view texte)
{
    if (reglages.journal) {
        reglages.journal(texte);
    } else {
        diagnostic("presence", texte);
    }
}

} // namespace

bool fenetre_ouverte(const plateforme::Fenetres& coquille)
{
    const auto etat = coquille.etat_de_la_fenetre("main");
    return etat && (etat->visible || etat->minimisee);
}

void appliquer_le_statut(Presence& presence, bool ouverte, const StatutDeLaPage& statut,
                         plateforme::ClientDiscord& discord, const ReglagesDeLaPresence& reglages)
{
    if (!ouverte || !statut.actif) {
        if (presence.connexion) {
            (void)presence.connexion->fermer(); // the connection goes away either way
            ecrire(reglages, "statut retire");
            presence.connexion.reset();
        }
        return;
    }
    // A connection kept from an earlier pass may have died with its Discord
    // client: then a client started since is tried at once, in this pass.
    for (bool deja_la = presence.connexion != nullptr;; deja_la = false) {
        if (!presence.connexion) {
            auto connexion = discord.connecter(reglages.application);
            if (!connexion) {
                return; // Discord is not running: the next pass tries again, silently
            }
            const auto debut = secondes_depuis_l_epoque(reglages.horloge());
            if (!debut) {
                return; // no elapsed time to show; the new connection is dropped
            }
            presence.connexion = std::move(*connexion);
            presence.debut = *debut;
            ecrire(reglages, "connecte a Discord");
        }
        const auto envoi =
            presence.connexion->definir_l_activite(activite_de_presence(statut, reglages.origine, presence.debut));
        if (envoi) {
            return;
        }
        ecrire(reglages, envoi.error());
        // Released without the close request: the pipe is most likely broken.
        presence.connexion.reset();
        if (!deja_la) {
            return; // a fresh connection that fails waits for the next pass
        }
    }
}

FilDePresence::FilDePresence(Statut& statut, plateforme::Coquille& coquille, plateforme::ClientDiscord& discord,
                             ReglagesDeLaPresence reglages)
    : statut_(statut), coquille_(coquille), discord_(discord), reglages_(std::move(reglages)),
      fil_([this] { executer(); })
{
}

FilDePresence::~FilDePresence()
{
    {
        std::scoped_lock v(statut_.verrou);
        arret_ = true;
    }
    statut_.changement.notify_all();
    fil_.join();
}

void FilDePresence::executer()
{
    const auto& durees = reglages_.durees;
    StatutDeLaPage precedent;
    Presence presence;
    for (;;) {
        StatutDeLaPage copie;
        {
            std::unique_lock v(statut_.verrou);
            (void)statut_.changement.wait_for(v, durees.attente_d_un_changement,
                                              [&] { return arret_ || statut_.donnees != precedent; });
            if (arret_) {
                return;
            }
            copie = statut_.donnees;
        }
        precedent = copie;
        try {
            plateforme::Coquille& coquille = coquille_;
            const bool ouverte = sur_la_boucle_et_attendre(coquille, [&coquille] { return fenetre_ouverte(coquille); });
            appliquer_le_statut(presence, ouverte, copie, discord_, reglages_);
        } catch (const std::exception& e) {
            // Nothing in the background may stop the shell: report, start again next pass.
            ecrire(reglages_, e.what());
            presence.connexion.reset();
        }
        // A change of status does not shorten the pause; quitting does.
        std::unique_lock v(statut_.verrou);
        if (statut_.changement.wait_for(v, durees.pause, [this] { return arret_; })) {
            return;
        }
    }
}

} // namespace quillmoor::presence

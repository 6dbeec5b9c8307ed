#include "presence/fil_de_presence.hpp"

#include "commun/diagnostic.hpp"
#include "plateforme/boucle.hpp"
#include "presence/activites.hpp"

#include <fmt/format.h>

#include <algorithm>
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
    // A minimised window counts as open even when it is not reported visible; a window that does
    // not exist counts as closed.
    const auto etat = coquille.etat_de_la_fenetre("main");
    return etat && (etat->visible || etat->minimisee);
}

void appliquer_le_statut(Presence& presence, bool ouverte, const StatutDeLaPage& statut,
                         plateforme::ClientDiscord& discord, const ReglagesDeLaPresence& reglages, const Temps& temps)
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
            const auto debut = secondes_depuis_l_epoque(temps.heure());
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

FilDePresence::FilDePresence(Statut& statut, plateforme::Boucle& boucle, const plateforme::Fenetres& fenetres,
                             plateforme::ClientDiscord& discord, Temps& temps, ReglagesDeLaPresence reglages)
    : statut_(statut), boucle_(boucle), fenetres_(fenetres), discord_(discord), temps_(temps),
      reglages_(std::move(reglages)), fil_([this] { executer(); })
{
}

FilDePresence::~FilDePresence()
{
    {
        std::scoped_lock e(echeances_->verrou);
        echeances_->fil = nullptr;
    }
    {
        std::scoped_lock v(statut_.verrou);
        arret_ = true;
    }
    statut_.changement.notify_all();
    fil_.join();
}

void FilDePresence::echoir(std::uint64_t n)
{
    {
        std::scoped_lock v(statut_.verrou);
        echu_ = std::max(echu_, n);
    }
    statut_.changement.notify_all();
}

template <class Fin>
void FilDePresence::attendre(std::unique_lock<std::mutex>& verrou, std::chrono::milliseconds duree, Fin fin)
{
    if (duree <= std::chrono::milliseconds(0)) {
        return;
    }
    const std::uint64_t n = ++delais_;
    temps_.apres(duree, [echeances = echeances_, n] {
        std::scoped_lock e(echeances->verrou);
        if (echeances->fil != nullptr) {
            echeances->fil->echoir(n);
        }
    });
    statut_.changement.wait(verrou, [&] { return echu_ >= n || fin(); });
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
            attendre(v, durees.attente_d_un_changement, [&] { return arret_ || statut_.donnees != precedent; });
            if (arret_) {
                return;
            }
            copie = statut_.donnees;
        }
        precedent = copie;
        try {
            const plateforme::Fenetres& fenetres = fenetres_;
            const bool ouverte = sur_la_boucle_et_attendre(boucle_, [&fenetres] { return fenetre_ouverte(fenetres); });
            appliquer_le_statut(presence, ouverte, copie, discord_, reglages_, temps_);
        } catch (const std::exception& e) {
            // Nothing in the background may stop the shell: report, start again next pass.
            ecrire(reglages_, e.what());
            presence.connexion.reset();
        }
        // A change of status does not shorten the pause; quitting does.
        std::unique_lock v(statut_.verrou);
        attendre(v, durees.pause, [this] { return arret_; });
        if (arret_) {
            return;
        }
    }
}

} // namespace quillmoor::presence

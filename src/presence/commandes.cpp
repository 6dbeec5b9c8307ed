// The presence commands: the page status and the direct activity commands.
#include "presence/commandes.hpp"

#include "commun/texte.hpp"
#include "presence/activites.hpp"
#include "presence/lignes.hpp"
#include "presence/rpc_state.hpp"
#include "presence/statut.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <functional>
#include <utility>

namespace quillmoor::presence {
namespace {

using pont::Appel;
using pont::Arguments;
using pont::CommandeDe;
using pont::Issue;
using pont::reponse_du_pool;

using Travail = std::function<Resultat<Json>(RpcState::Contenu&)>;

// The rpc_ commands block on Discord: they run on the blocking pool, one at a
// time under the lock of RpcState.
Issue sous_le_verrou_rpc(CommandesDeLaPresence& c, Travail travail)
{
    // The work runs after the handler has returned, so it owns its copy of `travail`, while
    // `etats` is held by reference and must outlive the task.
    return reponse_du_pool(
        c.runtime, [&etats = c.etats, t = std::move(travail)] { return etats.obtenir<RpcState>().sous_le_verrou(t); });
}

// Answers at once and makes no Discord call: it stores the status that the presence thread
// compares and sends on its own passes. Success therefore means stored, not shown.
Issue statut_discord(CommandesDeLaPresence& c, const Appel&, const Arguments& args)
{
    bool actif{};
    std::optional<std::string> details{};
    std::optional<std::string> etat{};
    std::vector<std::pair<std::string, std::string>> boutons{};
    if (auto lu = args.lire("actif", actif, "details", details, "etat", etat, "boutons", boutons); !lu) {
        return Echec(lu.error());
    }
    c.etats.obtenir<Statut>().remplacer(StatutDeLaPage{
        .actif = actif,
        .details = normaliser_la_ligne(details),
        .etat = normaliser_la_ligne(etat),
        .boutons = std::move(boutons),
    });
    return Json(nullptr);
}

// Arguments are checked before any work is queued, so a bad call leaves the current connection
// untouched.
Issue rpc_set(CommandesDeLaPresence& c, const Appel& appel, const Arguments& args)
{
    std::string application{};
    if (auto lu = args.lire("appId", application); !lu) {
        return Echec(lu.error());
    }
    // This test also makes the dereferenced `find` below valid. A null "activity" counts as
    // present and goes on to `lire_la_charge_rpc`.
    if (!appel.arguments.is_object() || !appel.arguments.contains("activity")) {
        return Echec(args.objet("activity").error()); // the missing-key text
    }
    auto charge = lire_la_charge_rpc(appel.commande, *appel.arguments.find("activity"));
    if (!charge) {
        return Echec(charge.error());
    }
    if (sans_blancs_unicode(application).empty()) {
        return Echec("Application ID Discord requis");
    }
    const Temps& temps = c.runtime.temps();
    return sous_le_verrou_rpc(
        c,
        [&discord = c.discord, &temps, id = std::move(application),
         charge = std::move(*charge)](RpcState::Contenu& e) -> Resultat<Json> {
            // The ID is used as given: only a blank one is refused.
            if (!e.connexion || e.application != id) {
                // With "A" connected, a call for "A" reuses the connection, while one for "B"
                // closes it before connecting. If that connect fails, `application` still says "A"
                // but `connexion` is null, so the next call for either ID connects anew.
                if (e.connexion) {
                    (void)e.connexion->fermer(); // it is forgotten whatever the close says
                    e.connexion.reset();
                }
                auto connexion = discord.connecter(id);
                if (!connexion) {
                    return Echec(fmt::format("Connexion à Discord impossible (Discord doit être ouvert) : {}",
                                             connexion.error()));
                }
                e.connexion = std::move(*connexion);
                e.application = id;
            }
            // The clock is read here, under the lock, so time spent waiting for an earlier rpc_
            // command or for the connection does not count as elapsed.
            auto envoi = e.connexion->definir_l_activite(activite_rpc(charge, temps.heure()));
            if (!envoi) {
                return Echec(fmt::format("Envoi RPC: {}", envoi.error()));
            }
            return Json(nullptr);
        });
}

// Clearing without a connection succeeds and does nothing. An open connection is kept, so
// `rpc_status` still answers true and a later `rpc_set` with the same ID can reuse it.
Issue rpc_clear(CommandesDeLaPresence& c, const Appel&, const Arguments&)
{
    return sous_le_verrou_rpc(c, [](RpcState::Contenu& e) -> Resultat<Json> {
        if (e.connexion) {
            if (auto effacement = e.connexion->effacer_l_activite(); !effacement) {
                return Echec(fmt::format("Clear RPC: {}", effacement.error()));
            }
        }
        return Json(nullptr);
    });
}

Issue rpc_disconnect(CommandesDeLaPresence& c, const Appel&, const Arguments&)
{
    return sous_le_verrou_rpc(c, [](RpcState::Contenu& e) -> Resultat<Json> {
        if (e.connexion) {
            (void)e.connexion->fermer(); // closed either way
            e.connexion.reset();
        }
        e.application.reset();
        return Json(nullptr);
    });
}

// Tells whether a connection is held, without asking Discord. It takes the same lock, so it waits
// for a `rpc_set` in progress.
Issue rpc_status(CommandesDeLaPresence& c, const Appel&, const Arguments&)
{
    return sous_le_verrou_rpc(c, [](RpcState::Contenu& e) -> Resultat<Json> { return Json(e.connexion != nullptr); });
}

// The names hold no colon, so `Repartiteur::traiter` looks them up in `propres_` without
// consulting `commande_permise`.
constexpr std::array<CommandeDe<CommandesDeLaPresence>, 5> commandes{{
    {"statut_discord", statut_discord},
    {"rpc_set", rpc_set},
    {"rpc_clear", rpc_clear},
    {"rpc_disconnect", rpc_disconnect},
    {"rpc_status", rpc_status},
}};

} // namespace

// The span views a constant with static storage, so it stays valid after the return.
std::span<const CommandeDe<CommandesDeLaPresence>> commandes_de_la_presence()
{
    return commandes;
}

} // namespace quillmoor::presence

// The desktop-integration commands of the page.
#include "bureau/commandes.hpp"

#include "bureau/bureau.hpp"
#include "bureau/jeton.hpp"
#include "bureau/plateau.hpp"

#include <array>
#include <type_traits>
#include <utility>

namespace quillmoor {
namespace {

template <class T> Resultat<Json> en_json(Resultat<T> r)
{
    if (!r) {
        return Echec(std::move(r.error()));
    }
    if constexpr (std::is_void_v<T>) {
        return Json(nullptr);
    } else {
        return Json(std::move(*r));
    }
}

// Start-up always sets it; a shell built without it answers instead of crashing.
Bureau* bureau_de(CommandesDuBureau& contexte, const Reponse& reponse)
{
    if (contexte.bureau == nullptr) {
        reponse(Echec("integration au bureau indisponible"));
    }
    return contexte.bureau;
}

// Runs blocking work on the pool and answers from the event loop.
template <class Travail>
void sur_le_pool_puis_repondre(CommandesDuBureau& contexte, const Reponse& reponse, Travail travail)
{
    contexte.runtime.lancer([&contexte, reponse, t = std::move(travail)]() mutable -> asio::awaitable<void> {
        Resultat<Json> resultat = co_await contexte.runtime.sur_le_pool(std::move(t));
        reponse(std::move(resultat));
    });
}

// ---- token and onboarding

void token_get(CommandesDuBureau& c, const Appel&, const Arguments&, const Reponse& r)
{
    Bureau* b = bureau_de(c, r);
    if (b == nullptr) {
        return;
    }
    sur_le_pool_puis_repondre(c, r, [b, id = c.identifiant]() -> Resultat<Json> {
        auto jeton = lire_le_jeton(b->coffre, id);
        return jeton ? Json(std::move(*jeton)) : Json(nullptr);
    });
}

void token_set(CommandesDuBureau& c, const Appel&, const Arguments& args, const Reponse& r)
{
    std::string jeton{};
    if (!args.lire(r, "token", jeton)) {
        return;
    }
    Bureau* b = bureau_de(c, r);
    if (b == nullptr) {
        return;
    }
    sur_le_pool_puis_repondre(c, r, [b, id = c.identifiant, t = std::move(jeton)] {
        return en_json(enregistrer_le_jeton(b->coffre, id, t));
    });
}

void token_clear(CommandesDuBureau& c, const Appel&, const Arguments&, const Reponse& r)
{
    Bureau* b = bureau_de(c, r);
    if (b == nullptr) {
        return;
    }
    sur_le_pool_puis_repondre(c, r, [b, id = c.identifiant] { return en_json(effacer_le_jeton(b->coffre, id)); });
}

void onboarding_get(CommandesDuBureau& c, const Appel&, const Arguments&, const Reponse& r)
{
    r(en_json(onboarding_fait(c.identifiant)));
}

void onboarding_set(CommandesDuBureau& c, const Appel&, const Arguments& args, const Reponse& r)
{
    bool fait{};
    if (!args.lire(r, "done", fait)) {
        return;
    }
    r(en_json(regler_l_onboarding(c.identifiant, fait)));
}

// ---- menus, notifications, start with the system

void langue_des_menus_(CommandesDuBureau& c, const Appel&, const Arguments& args, const Reponse& r)
{
    std::string langue{};
    if (!args.lire(r, "langue", langue)) {
        return;
    }
    if (Bureau* b = bureau_de(c, r)) {
        r(en_json(langue_des_menus(b->plateau, c.coquille, langue)));
    }
}

void notifier(CommandesDuBureau& c, const Appel&, const Arguments& args, const Reponse& r)
{
    std::string titre{};
    std::string corps{};
    if (!args.lire(r, "titre", titre, "corps", corps)) {
        return;
    }
    if (Bureau* b = bureau_de(c, r)) {
        b->notifications.notifier(titre, corps, [r](Resultat<void> fait) { r(en_json(std::move(fait))); });
    }
}

void demarrage_actif(CommandesDuBureau& c, const Appel&, const Arguments&, const Reponse& r)
{
    if (Bureau* b = bureau_de(c, r)) {
        sur_le_pool_puis_repondre(c, r, [b] { return en_json(b->demarrage.actif()); });
    }
}

void regler_demarrage(CommandesDuBureau& c, const Appel&, const Arguments& args, const Reponse& r)
{
    bool actif{};
    if (!args.lire(r, "actif", actif)) {
        return;
    }
    if (Bureau* b = bureau_de(c, r)) {
        sur_le_pool_puis_repondre(c, r, [b, voulu = actif]() -> Resultat<Json> {
            auto change = voulu ? b->demarrage.activer() : b->demarrage.desactiver();
            if (!change) {
                return Echec(std::move(change.error()));
            }
            return en_json(b->demarrage.actif());
        });
    }
}

// ---- deep links

void deep_link_get_current(CommandesDuBureau& c, const Appel&, const Arguments&, const Reponse& r)
{
    if (Bureau* b = bureau_de(c, r)) {
        r(Json(b->liens.actuels()));
    }
}

constexpr std::array<CommandeDe<CommandesDuBureau>, 9> commandes{{
    {"token_get", token_get},
    {"token_set", token_set},
    {"token_clear", token_clear},
    {"onboarding_get", onboarding_get},
    {"onboarding_set", onboarding_set},
    {"langue_des_menus", langue_des_menus_},
    {"notifier", notifier},
    {"demarrage_actif", demarrage_actif},
    {"regler_demarrage", regler_demarrage},
}};

constexpr std::array<CommandeDe<CommandesDuBureau>, 1> commandes_plateforme{{
    {"deep-link:get_current", deep_link_get_current},
}};

} // namespace

std::span<const CommandeDe<CommandesDuBureau>> commandes_du_bureau()
{
    return commandes;
}

std::span<const CommandeDe<CommandesDuBureau>> commandes_plateforme_du_bureau()
{
    return commandes_plateforme;
}

} // namespace quillmoor

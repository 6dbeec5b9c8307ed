// The desktop-integration commands of the page.
#include "bureau/commandes.hpp"

#include "bureau/bureau.hpp"
#include "bureau/jeton.hpp"
#include "bureau/plateau.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace quillmoor::bureau {
namespace {

using pont::Appel;
using pont::Arguments;
using pont::attendre_le_rappel;
using pont::CommandeDe;
using pont::Issue;
using pont::reponse_du_pool;

// Turns a result into what the page receives: an error passes through, success without a value
// becomes null, and any other value is converted to JSON. The branch is chosen at compile time
// because a void result has no value to move out.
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

// ---- token and onboarding

Issue token_get(CommandesDuBureau& c, const Appel&, const Arguments&)
{
    // The job takes this pointer and its own copy of the identifier instead of a reference to c.
    // The Bureau must therefore outlive every job handed to the pool.
    Bureau* b = &c.bureau;
    return reponse_du_pool(c.runtime, [b, id = c.identifiant]() -> Resultat<Json> {
        // Counted while the store is asked: the launch's fallback waits for it.
        b->lectures_du_trousseau.fetch_add(1);
        // The destructor lowers the count on every way out of the job, an exception included.
        // Copying is disabled because a copy would lower it twice. With two reads in flight the
        // count is 2, and it returns to 0 when both have ended.
        struct Fin {
            std::atomic<int>& lectures;
            explicit Fin(std::atomic<int>& l) : lectures(l) {}
            Fin(const Fin&) = delete;
            Fin& operator=(const Fin&) = delete;
            ~Fin() { lectures.fetch_sub(1); }
        } fin{b->lectures_du_trousseau};
        auto lecture = lire_le_jeton_et_la_panne(b->coffre, id);
        // Noted on success as well: an empty reason clears the one left by an earlier failure.
        b->panne_du_trousseau.noter(std::move(lecture.panne));
        // A missing token is answered with null, not an error, even when the store failed. The
        // page tells the two cases apart through trousseau_en_panne.
        return lecture.jeton ? Json(std::move(*lecture.jeton)) : Json(nullptr);
    });
}

Issue token_set(CommandesDuBureau& c, const Appel&, const Arguments& args)
{
    std::string jeton{};
    if (auto lu = args.lire("token", jeton); !lu) {
        return Echec(lu.error());
    }
    Bureau* b = &c.bureau;
    return reponse_du_pool(c.runtime, [b, id = c.identifiant, t = std::move(jeton)] {
        auto ecrit = enregistrer_le_jeton(b->coffre, id, t);
        // The reason has to be copied before the next line, which moves ecrit and its error away.
        b->panne_du_trousseau.noter(ecrit ? std::nullopt : std::optional(ecrit.error()));
        return en_json(std::move(ecrit));
    });
}

// Why the last token_get or token_set could not use the store, or null; the
// store itself is not asked again (it may prompt the user).
Issue trousseau_en_panne(CommandesDuBureau& c, const Appel&, const Arguments&)
{
    auto raison = c.bureau.panne_du_trousseau.lire();
    return raison ? Json(std::move(*raison)) : Json(nullptr);
}

Issue token_clear(CommandesDuBureau& c, const Appel&, const Arguments&)
{
    Bureau* b = &c.bureau;
    // The outcome is not noted in panne_du_trousseau: a failure to clear goes back to the page as
    // this call's error, and trousseau_en_panne keeps describing the last read or write.
    return reponse_du_pool(c.runtime, [b, id = c.identifiant] { return en_json(effacer_le_jeton(b->coffre, id)); });
}

Issue onboarding_get(CommandesDuBureau& c, const Appel&, const Arguments&)
{
    return en_json(onboarding_fait(c.identifiant));
}

Issue onboarding_set(CommandesDuBureau& c, const Appel&, const Arguments& args)
{
    bool fait{};
    // A missing or mistyped argument ends the command before anything is saved.
    if (auto lu = args.lire("done", fait); !lu) {
        return Echec(lu.error());
    }
    return en_json(regler_l_onboarding(c.identifiant, fait));
}

// ---- menus, notifications, start with the system

Issue langue_des_menus_(CommandesDuBureau& c, const Appel&, const Arguments& args)
{
    // The function's trailing underscore keeps it apart from the langue_des_menus it calls; the
    // name in the command table has none.
    std::string langue{};
    if (auto lu = args.lire("langue", langue); !lu) {
        return Echec(lu.error());
    }
    return en_json(langue_des_menus(c.bureau.plateau, c.boucle, langue));
}

Issue notifier(CommandesDuBureau& c, const Appel&, const Arguments& args)
{
    std::string titre{};
    std::string corps{};
    if (auto lu = args.lire("titre", titre, "corps", corps); !lu) {
        return Echec(lu.error());
    }
    Bureau* b = &c.bureau;
    // Asked on the loop; the system answers later, and the page waits for that answer.
    return attendre_le_rappel([b, &boucle = c.boucle, t = std::move(titre),
                               corps = std::move(corps)](const std::function<void(Resultat<Json>)>& repondre) {
        // The texts and repondre are captured by copy because the loop may run this after the
        // enclosing lambda has returned. repondre is copied once more into the callback, which has
        // to hold it until the system answers.
        boucle.sur_la_boucle([b, t, corps, repondre] {
            b->notifications.notifier(t, corps,
                                      [repondre](Resultat<void> fait) { repondre(en_json(std::move(fait))); });
        });
    });
}

Issue demarrage_actif(CommandesDuBureau& c, const Appel&, const Arguments&)
{
    Bureau* b = &c.bureau;
    return reponse_du_pool(c.runtime, [b] { return en_json(b->demarrage.actif()); });
}

Issue regler_demarrage(CommandesDuBureau& c, const Appel&, const Arguments& args)
{
    bool actif{};
    if (auto lu = args.lire("actif", actif); !lu) {
        return Echec(lu.error());
    }
    Bureau* b = &c.bureau;
    return reponse_du_pool(c.runtime, [b, voulu = actif]() -> Resultat<Json> {
        auto change = voulu ? b->demarrage.activer() : b->demarrage.desactiver();
        if (!change) {
            return Echec(std::move(change.error()));
        }
        // The state is read again after the change, so the page gets what the system reports and
        // not simply the value it asked for.
        return en_json(b->demarrage.actif());
    });
}

// ---- tray

Issue tray_set_tooltip(CommandesDuBureau& c, const Appel&, const Arguments& args)
{
    std::string identifiant{};
    std::optional<std::string> bulle{};
    if (auto lu = args.lire("id", identifiant, "tooltip", bulle); !lu) {
        return Echec(lu.error());
    }
    // With no tooltip given, the tray receives an empty text.
    return en_json(c.bureau.plateau.changer_la_bulle(identifiant, bulle.value_or(std::string())));
}

// ---- deep links

Issue deep_link_get_current(CommandesDuBureau& c, const Appel&, const Arguments&)
{
    return Json(c.bureau.liens.actuels());
}

// The size is written out and must follow the list: an extra entry fails to compile, but one too
// few leaves an empty command at the end without any error.
constexpr std::array<CommandeDe<CommandesDuBureau>, 10> commandes{{
    {"token_get", token_get},
    {"token_set", token_set},
    {"token_clear", token_clear},
    {"trousseau_en_panne", trousseau_en_panne},
    {"onboarding_get", onboarding_get},
    {"onboarding_set", onboarding_set},
    {"langue_des_menus", langue_des_menus_},
    {"notifier", notifier},
    {"demarrage_actif", demarrage_actif},
    {"regler_demarrage", regler_demarrage},
}};

// These names carry a "deep-link:" or "tray:" prefix and are handed out separately from the plain
// ones above.
constexpr std::array<CommandeDe<CommandesDuBureau>, 2> commandes_plateforme{{
    {"deep-link:get_current", deep_link_get_current},
    {"tray:set_tooltip", tray_set_tooltip},
}};

} // namespace

std::span<const CommandeDe<CommandesDuBureau>> commandes_du_bureau()
{
    // The span points into an array with static storage, so it stays valid for the whole run of
    // the program.
    return commandes;
}

std::span<const CommandeDe<CommandesDuBureau>> commandes_plateforme_du_bureau()
{
    return commandes_plateforme;
}

} // namespace quillmoor::bureau

/*
 * Answers the pages' update commands through two tables of handlers: one for questions about the
 * shell, one for the update path a page drives itself. A check leaves an updater and its release
 * in `c.maj.page` under a `rid`. Later calls find that shared entry by its number, download into
 * its `octets` and install from them, so an install needs an earlier successful download. Checks
 * and installs run on the pool, while progress records are posted to the event loop.
 */
#include "maj/commandes.hpp"

#include "commun/json_strict.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/maj_au_lancement.hpp"
#include "maj/tache.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace quillmoor::maj {
namespace {

using pont::Appel;
using pont::Arguments;
using pont::CommandeDe;
using pont::Issue;
using pont::reponse_du_pool;
using pont::ReponseDifferee;

constexpr std::chrono::seconds delai_de_la_page_par_defaut{15};

// ---- own commands

Issue maj_au_lancement(CommandesDesMaj& c, const Appel&, const Arguments&)
{
    return Json(etape_en_json(c.etats.obtenir<MajAuLancement>().etape()));
}

Issue demarrage_cache(CommandesDesMaj& c, const Appel&, const Arguments&)
{
    return Json(c.etats.obtenir<MajAuLancement>().demarrage_cache.load());
}

Issue distribution(CommandesDesMaj&, const Appel&, const Arguments&)
{
    return Json("site");
}

// Why this installation cannot update itself (the page shows it instead of an
// install button), or null. The passing obstacles (unsaved settings, a sign-in
// under way) the shell handles itself (raison_d_attendre).
Issue update_obstacle(CommandesDesMaj& c, const Appel&, const Arguments&)
{
    // The answer touches the program's folder: off the event loop.
    return reponse_du_pool(c.runtime, [&facilite = c.maj.facilite]() -> Resultat<Json> {
        auto obstacle = facilite.obstacle();
        return obstacle ? Json(*obstacle) : Json(nullptr);
    });
}

constexpr std::array<CommandeDe<CommandesDesMaj>, 4> commandes{{
    {"maj_au_lancement", maj_au_lancement},
    {"demarrage_cache", demarrage_cache},
    {"update_obstacle", update_obstacle},
    {"distribution", distribution},
}};

// ---- the page's update path

Resultat<std::shared_ptr<maj::MajDeLaPage>> retrouver(maj::ContexteDeMaj& m, const Arguments& args)
{
    auto rid = args.entier("rid");
    if (!rid) {
        return Echec(rid.error());
    }
    // The shared pointer keeps the entry alive for the caller's whole operation, even if the table
    // lets go of it meanwhile.
    auto entree = m.page.trouver(*rid);
    if (!entree) {
        return Echec(fmt::format("mise a jour inconnue : {}", *rid));
    }
    return entree;
}

// Names of events: letters, digits and "-", "/", ":", "_" only.
Resultat<std::string> lire_le_canal(const Arguments& args)
{
    auto canal = args.texte("onEvent");
    if (!canal) {
        return canal;
    }
    // Explicit ASCII ranges keep the result independent of the locale and refuse accented letters.
    // From 1 to 256 characters pass: "maj:progres/1" is accepted, "maj progres" fails on its
    // space.
    const bool valide = !canal->empty() && canal->size() <= 256 && std::ranges::all_of(*canal, [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
               ch == '/' || ch == ':' || ch == '_';
    });
    if (!valide) {
        return Echec("nom de canal invalide : seuls les lettres, chiffres, - / : et _ sont permis");
    }
    return canal;
}

Json en_json(const std::optional<std::string>& texte)
{
    return texte ? Json(*texte) : Json(nullptr);
}

Issue verifier(CommandesDesMaj& c, maj::ContexteDeMaj& m, std::chrono::milliseconds delai)
{
    // The lambda runs on the pool, possibly after this function has returned, and holds `m` by
    // reference: the context must outlive the work.
    return reponse_du_pool(c.runtime, [&m, delai]() -> Resultat<Json> {
        auto prepare = m.facilite.preparer(delai, m.runtime.temps());
        if (!prepare) {
            return Echec(prepare.error());
        }
        // Shared, because the entry kept for the page needs this same updater again for the
        // download and the install.
        std::shared_ptr<maj::Actualiseur> actualiseur = std::move(*prepare);
        auto trouvee = actualiseur->verifier();
        if (!trouvee) {
            return Echec(trouvee.error());
        }
        if (!*trouvee) {
            return Json(nullptr);
        }
        maj::MiseAJour& maj = **trouvee;
        if (maj::refus_de(maj::lire_les_refus(m.dossier), maj.version)) {
            return Json(nullptr); // it could not start here: never offered again
        }
        auto document = lire_le_json_strict(maj.document); // already read once by the check
        Json reponse{
            {"currentVersion", maj.version_courante},
            {"version", maj.version},
            {"date", en_json(maj.date)},
            {"body", en_json(maj.notes)},
            {"rawJson", document ? std::move(*document) : Json(nullptr)},
        };
        // Must come last: `maj` refers into `trouvee` and is moved away here, so the fields above
        // have to be copied first. A check that offers nothing has returned earlier and leaves no
        // entry in the table.
        reponse["rid"] = m.page.garder(std::move(actualiseur), std::move(maj));
        return reponse;
    });
}

// Progress records to the window that asked, in the order of the pieces.
class Canal {
public:
    Canal(plateforme::Boucle& boucle, plateforme::Vues& vues, std::string label, std::string nom)
        : boucle_(boucle), vues_(vues), label_(std::move(label)), nom_(std::move(nom))
    {
    }
    void envoyer(const Json& enregistrement) const
    {
        // Label, name and text are captured as copies, since the record and this object may be
        // gone when the loop runs the lambda. The views are held by reference and must still exist
        // then.
        boucle_.sur_la_boucle([&vues = vues_, label = label_, nom = nom_, texte = enregistrement.dump()] {
            (void)vues.emettre(label, nom, texte); // a page that went away has no listener
        });
    }

private:
    plateforme::Boucle& boucle_;
    plateforme::Vues& vues_;
    std::string label_;
    std::string nom_;
};

asio::awaitable<Resultat<void>> telecharger(maj::ContexteDeMaj& m, maj::MajDeLaPage& entree, const Canal& canal)
{
    bool commence = false;
    const auto commencer = [&](std::optional<std::uint64_t> total) {
        // The exchange lets the first call through and silences the later ones. If the head
        // announces 5000 bytes and a piece of 1000 follows, the page gets "Started" with 5000,
        // then "Progress" with 1000, and no second "Started".
        if (!std::exchange(commence, true)) {
            canal.envoyer({{"event", "Started"}, {"data", {{"contentLength", total ? Json(*total) : Json(nullptr)}}}});
        }
    };
    // "Started" as soon as the answer's head arrives, with its announced size.
    const maj::ProgresDuTelechargement progres = [&](std::uint64_t longueur, std::optional<std::uint64_t> total) {
        commencer(total);
        if (longueur > 0) {
            canal.envoyer({{"event", "Progress"}, {"data", {{"chunkLength", longueur}}}});
        }
    };
    auto octets = co_await maj::telecharger_sous_surveillance(m, *entree.actualiseur, entree.maj, progres);
    if (!octets) {
        co_return Echec(octets.error());
    }
    commencer(std::nullopt); // an empty file still starts and finishes
    canal.envoyer({{"event", "Finished"}});
    // Reached after a complete download, so a failed one leaves `octets` as it was. The installer
    // reads the field on a pool thread under this same lock.
    std::scoped_lock v(entree.verrou);
    entree.octets = std::move(*octets);
    co_return Resultat<void>{};
}

asio::awaitable<Resultat<void>> installer(CommandesDesMaj& c, maj::ContexteDeMaj& m, maj::MajDeLaPage& entree)
{
    // Raised before the pool work begins, because programme_pret may run meanwhile and must not
    // touch the previous program once an install has started. installation_finie lowers the mark
    // again on failure.
    maj::installation_commencee(m);
    auto installe = co_await c.runtime.sur_le_pool([&entree]() -> Resultat<void> {
        // Held through the whole installation, so that no download can replace the bytes while
        // they are read. They stay in the entry afterwards, which lets a failed install be asked
        // for again.
        std::scoped_lock v(entree.verrou);
        if (!entree.octets) {
            return Echec("rien de telecharge pour cette mise a jour");
        }
        return entree.actualiseur->installer(entree.maj, *entree.octets);
    });
    maj::installation_finie(m, entree.maj.version, installe.has_value());
    co_return installe;
}

// One body serves the three commands, the template flags choosing its steps. `entree` is taken by
// value: the coroutine's frame then owns a share of the entry, and the plain references given to
// telecharger and installer stay valid across suspensions. `canal` must hold a value when
// `Telecharger` is true, which updater_obtenir ensures.
template <bool Telecharger, bool Installer>
ReponseDifferee obtenir(CommandesDesMaj& c, maj::ContexteDeMaj& m, std::shared_ptr<maj::MajDeLaPage> entree,
                        std::optional<Canal> canal)
{
    if constexpr (Telecharger) {
        // After a successful download alone the mark stays up, and an install of the same entry
        // lowers it, whether that install succeeds or fails.
        entree->en_usage.store(true);
        const auto fait = co_await telecharger(m, *entree, *canal);
        if (!fait) {
            entree->en_usage.store(false); // the page starts again from a new check
            co_return Echec(fait.error());
        }
    }
    if constexpr (Installer) {
        const auto fait = co_await installer(c, m, *entree);
        entree->en_usage.store(false);
        if (!fait) {
            co_return Echec(fait.error());
        }
    }
    co_return Json(nullptr);
}

Issue updater_check(CommandesDesMaj& c, const Appel&, const Arguments& args)
{
    std::optional<std::int64_t> delai{};
    if (auto lu = args.lire("timeout", delai); !lu) {
        return Echec(lu.error());
    }
    // Zero and negative values count as absent: a timeout of 2000 gives 2 s, while 0 gives the
    // default of 15 s.
    const std::chrono::milliseconds duree =
        delai && *delai > 0 ? std::chrono::milliseconds(*delai) : delai_de_la_page_par_defaut;
    return verifier(c, c.maj, duree);
}

template <bool Telecharger, bool Installer>
Issue updater_obtenir(CommandesDesMaj& c, const Appel& appel, const Arguments& args)
{
    // The arguments are read before the coroutine is created, so a bad `rid` or channel name is
    // answered at once and no download begins.
    auto entree = retrouver(c.maj, args);
    if (!entree) {
        return Echec(entree.error());
    }
    std::optional<Canal> canal;
    if constexpr (Telecharger) {
        auto nom = lire_le_canal(args);
        if (!nom) {
            return Echec(nom.error());
        }
        canal.emplace(c.boucle, c.vues, appel.label, std::move(*nom));
    }
    return obtenir<Telecharger, Installer>(c, c.maj, std::move(*entree), std::move(canal));
}

constexpr std::array<CommandeDe<CommandesDesMaj>, 4> commandes_plateforme{{
    {"updater:check", updater_check},
    {"updater:download", updater_obtenir<true, false>},
    {"updater:install", updater_obtenir<false, true>},
    {"updater:download_and_install", updater_obtenir<true, true>},
}};

} // namespace

// The span views an array with static storage, so it stays valid for the life of the program.
std::span<const CommandeDe<CommandesDesMaj>> commandes_des_maj()
{
    return commandes;
}

std::span<const CommandeDe<CommandesDesMaj>> commandes_plateforme_des_maj()
{
    return commandes_plateforme;
}

} // namespace quillmoor::maj

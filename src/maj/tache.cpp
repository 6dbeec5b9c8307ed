/*
 * Runs the update as coroutines: a run looks for a release, downloads it under a stall watch,
 * installs it and requests a restart, publishing a record as it moves from stage to stage. The
 * updater's checks, downloads and installs go to the pool, while window work and page events go to
 * the event loop. `maj_en_cours` admits one run at a time, whether the launch or the periodic
 * watch started it. Inner steps hand back an optional message, which the outermost coroutine
 * writes as a diagnostic line. The coroutines keep references to the context, so it must outlive
 * them.
 */
#include "maj/tache.hpp"

#include "commun/diagnostic.hpp"
#include "commun/drapeau.hpp"
#include "maj/essai_du_programme.hpp"
#include "plateforme/boucle.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <variant>

namespace quillmoor::maj {
namespace {

constexpr std::chrono::seconds periode_par_defaut{900};
constexpr std::array<int, 1> essai_unique_s{0};

// Waits until `echeance` by the runtime's clock; false when the runtime is stopping.
asio::awaitable<bool> attendre_jusqu_a(Runtime& runtime, HorlogeStable::time_point echeance)
{
    // Rounding up matters: rounding down could end the wait a fraction of a millisecond before the
    // deadline.
    return runtime.attendre(std::chrono::ceil<std::chrono::milliseconds>(echeance - runtime.temps().maintenant()));
}

std::int64_t secondes(HorlogeStable::duration duree)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duree).count();
}

void publier(ContexteDeMaj& c, Etape etape, std::string_view version, std::optional<double> part,
             std::optional<std::string> erreur = std::nullopt)
{
    publier_l_etape(
        c, EtapeDeMaj{.etape = etape, .version = std::string(version), .part = part, .erreur = std::move(erreur)});
}

// Whole percent of `recu` out of `total`, halves away from zero, at most 100.
int pourcentage(std::uint64_t recu, std::uint64_t total)
{
    // `total` must not be zero; the caller tests it. Multiplying as double avoids a 64-bit
    // overflow on large counts. 1 byte of 200 is 0.5 and rounds to 1, and receiving more than the
    // announced total stays at 100.
    const double p = std::round(static_cast<double>(recu) * 100.0 / static_cast<double>(total));
    return static_cast<int>(std::min(p, 100.0));
}

// Ticks beside the download; returns the abandon text once the silence since
// the last piece exceeds the limit, after asking the download to stop. The text
// is also left in `abandon` before the stop, since the stopped download may end first.
asio::awaitable<std::string> surveiller_le_silence(Runtime& runtime, HorlogeStable::time_point debut,
                                                   const std::atomic<std::int64_t>& derniere_activite_ms,
                                                   std::atomic<bool>& annulation, std::string& abandon)
{
    for (HorlogeStable::time_point prochain = debut;;) {
        // Each tick is set from the previous deadline and not from the current time, so late
        // wake-ups do not add up.
        prochain += std::chrono::seconds(tic_du_telechargement_s);
        const bool arrive = co_await attendre_jusqu_a(runtime, prochain);
        if (!arrive) {
            co_return abandon; // cancelled once the download ends: what it gave wins
        }
        // Both terms count from `debut`. If the last piece came at 12 s, the tick at 70 s sees 58
        // s of silence and goes on, and the one at 75 s sees 63 s and abandons.
        const auto silence =
            std::chrono::duration_cast<std::chrono::milliseconds>(runtime.temps().maintenant() - debut) -
            std::chrono::milliseconds(derniere_activite_ms.load());
        if (silence > std::chrono::seconds(silence_maximal_s)) {
            abandon = fmt::format("plus rien n'arrive depuis {} s", secondes(silence));
            annulation.store(true);
            co_return abandon;
        }
    }
}

asio::awaitable<std::optional<std::string>> installer_la_maj(ContexteDeMaj& c, Mode mode, Actualiseur& actualiseur,
                                                             const MiseAJour& maj, std::string octets)
{
    const std::string& v = maj.version;
    // Asked again because things may have changed during the download. The record is cleared so
    // the page does not go on showing a download, and the bytes are dropped with this frame.
    if (const auto raison = c.raison_d_attendre()) {
        publier_l_etape(c, std::nullopt);
        co_return fmt::format("{} telechargee, laissee a la page : {}", v, *raison);
    }
    publier(c, Etape::installe, v, 1.0);
    bool marque_posee = false;
    // The window may have been opened since the run began, so the mode alone is not enough. The
    // marker goes down before the install, and `marque_posee` lets a failed install take it back;
    // left behind, it would make a launch within the next ten minutes start hidden.
    if (mode == Mode::fenetre_fermee && plateforme::principale_fermee(c.boucle, c.fenetres)) {
        poser_la_marque(c.dossier, c.horloge);
        marque_posee = true;
    }
    // The callback is optional, and calling an empty std::function would throw, hence the test
    // inside.
    sur_la_boucle_et_attendre(c.boucle, [&c] {
        if (c.enregistrer_la_place) {
            c.enregistrer_la_place();
        }
    });
    installation_commencee(c);
    // The pool works on references to `octets`, `maj` and the updater. They stay valid because
    // this coroutine is suspended here, with its frame alive, until the install returns.
    const auto installation =
        co_await c.runtime.sur_le_pool([&actualiseur, &maj, &octets] { return actualiseur.installer(maj, octets); });
    installation_finie(c, v, installation.has_value());
    if (!installation) {
        if (marque_posee) {
            retirer_la_marque(c.dossier);
        }
        co_return signaler_l_echec(c, mode, v, fmt::format("installation : {}", installation.error()));
    }
    publier(c, Etape::redemarre, v, 1.0);
    const bool attendu = co_await c.runtime.attendre(c.durees.avant_le_redemarrage);
    // The runtime is stopping: the new program is installed, but no restart is requested from
    // here.
    if (!attendu) {
        co_return std::nullopt;
    }
    // Written before the request: once the new program is exec'd, nothing more of this one is.
    diagnostic("maj", fmt::format("{} installee, redemarrage", v));
    // Captures the loop itself and nothing from this frame, which ends right after the request is
    // posted.
    c.boucle.sur_la_boucle([&boucle = c.boucle] { boucle.redemarrer(); });
    co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> telecharger_la_maj(ContexteDeMaj& c, Mode mode, Actualiseur& actualiseur,
                                                               const MiseAJour& maj)
{
    const std::string& v = maj.version;
    // Touched by the download's callback only.
    std::uint64_t recu = 0;
    // -1 matches no percentage, so even a first value of 0 is published. After that a record goes
    // out when the whole percent changes, not for each piece received.
    int dernier_pourcentage = -1;
    const ProgresDuTelechargement progres = [&](std::uint64_t longueur, std::optional<std::uint64_t> total) {
        if (longueur == 0) {
            return; // the head alone: the part stays null until data arrives
        }
        recu += longueur;
        if (!total || *total == 0) {
            return;
        }
        if (const int p = pourcentage(recu, *total); p != dernier_pourcentage) {
            dernier_pourcentage = p;
            publier(c, Etape::telecharge, v, p / 100.0);
        }
    };
    auto telechargement = co_await telecharger_sous_surveillance(c, actualiseur, maj, progres);
    if (!telechargement) {
        co_return signaler_l_echec(c, mode, v, fmt::format("telechargement : {}", telechargement.error()));
    }
    co_return co_await installer_la_maj(c, mode, actualiseur, maj, std::move(*telechargement));
}

// Steps 2 to 8 of a run; the run's message, if it has one.
asio::awaitable<std::optional<std::string>> rechercher(ContexteDeMaj& c, Mode mode)
{
    // A release this installation cannot install is not even looked for: the
    // page tells the user how to update instead.
    if (auto obstacle = c.facilite.obstacle()) {
        // Reported at launch but not in the other mode, where the watch would repeat the same line
        // at each period.
        if (mode == Mode::au_lancement) {
            co_return fmt::format("recherche du lancement coupee : {}", *obstacle);
        }
        co_return std::nullopt;
    }
    const auto debut = c.runtime.temps().maintenant();
    auto prepare = c.facilite.preparer(c.durees.delai_par_requete, c.runtime.temps());
    if (!prepare) {
        co_return fmt::format("recherche impossible : {}", prepare.error());
    }
    // `prepare` owns the updater and stays in this frame until the download and install awaited at
    // the end are over, so this reference remains valid throughout.
    Actualiseur& actualiseur = **prepare;

    const std::span<const int> calendrier =
        mode == Mode::au_lancement ? std::span<const int>(essais_au_lancement_s) : std::span<const int>(essai_unique_s);
    // Two levels: the outer one is empty while no attempt has had an answer, the inner one is
    // empty when the answer was that there is nothing newer.
    std::optional<std::optional<MiseAJour>> issue;
    std::string derniere_erreur;
    for (const int decalage : calendrier) {
        // Offsets count from the start of the run, not from the previous failure. If the first
        // attempt fails after 7 s, the one set for 5 s is already due, and the third still waits
        // for 15 s.
        const bool arrive = co_await attendre_jusqu_a(c.runtime, debut + std::chrono::seconds(decalage));
        if (!arrive) {
            co_return std::nullopt;
        }
        auto essai = co_await c.runtime.sur_le_pool([&actualiseur] { return actualiseur.verifier(); });
        if (essai) {
            issue = std::move(*essai);
            break;
        }
        if (mode == Mode::au_lancement) {
            diagnostic("maj", fmt::format("recherche du lancement sans reponse ({} s) : {}",
                                          secondes(c.runtime.temps().maintenant() - debut), essai.error()));
        }
        derniere_erreur = std::move(essai.error());
    }
    if (!issue) {
        co_return mode == Mode::au_lancement
            ? fmt::format("recherche du lancement abandonnee, la page reessaiera : {}", derniere_erreur)
            : fmt::format("recherche fenetre fermee sans reponse : {}", derniere_erreur);
    }
    if (!*issue) {
        if (mode == Mode::au_lancement) {
            diagnostic("maj", "a jour au lancement");
        }
        co_return std::nullopt;
    }
    const MiseAJour& maj = **issue;
    // A release that could not start here once is never offered again.
    if (const auto refus = refus_de(lire_les_refus(c.dossier), maj.version)) {
        if (mode == Mode::au_lancement) {
            co_return fmt::format("{} ecartee, elle n'a pas demarre ici : {}", maj.version, refus->raison);
        }
        co_return std::nullopt;
    }
    if (mode == Mode::fenetre_fermee && !plateforme::principale_fermee(c.boucle, c.fenetres)) {
        co_return std::nullopt; // the user opened the window: the page offers the release
    }
    // Nothing has been published yet, so unlike the same test after the download there is no
    // record to clear.
    if (const auto raison = c.raison_d_attendre()) {
        co_return fmt::format("{} disponible, laissee a la page : {}", maj.version, *raison);
    }
    diagnostic("maj", fmt::format("{} trouvee {}, telechargement", maj.version, mot_du_mode(mode)));
    // Published before the download starts, with no part, so the page can show the step while the
    // size is still unknown.
    publier(c, Etape::telecharge, maj.version, std::nullopt);
    co_return co_await telecharger_la_maj(c, mode, actualiseur, maj);
}

} // namespace

std::string_view mot_du_mode(Mode mode)
{
    return mode == Mode::au_lancement ? "au lancement" : "fenetre fermee";
}

asio::awaitable<Resultat<std::string>> telecharger_sous_surveillance(ContexteDeMaj& c, Actualiseur& actualiseur,
                                                                     const MiseAJour& maj,
                                                                     const ProgresDuTelechargement& progres)
{
    using namespace asio::experimental::awaitable_operators;
    Temps& temps = c.runtime.temps();
    const auto debut = temps.maintenant();
    // Written by the download's callback on the pool and read by the watcher, hence atomic.
    // Starting from 0 makes the silence count from the beginning until the first piece arrives.
    std::atomic<std::int64_t> derniere_activite_ms{0};
    std::atomic<bool> annulation{false};
    std::string abandon;
    const ProgresDuTelechargement suivi = [&](std::uint64_t longueur, std::optional<std::uint64_t> total) {
        if (longueur > 0) { // a head is no data: the silence counts on
            derniere_activite_ms.store(
                std::chrono::duration_cast<std::chrono::milliseconds>(temps.maintenant() - debut).count());
        }
        progres(longueur, total);
    };
    // The first side to finish gives the index, and the other is then cancelled: 0 holds the
    // download's result, 1 the watcher's text. Both sides use the locals above by reference.
    auto issue = co_await (c.runtime.sur_le_pool([&] { return actualiseur.telecharger(maj, suivi, &annulation); }) ||
                           surveiller_le_silence(c.runtime, debut, derniere_activite_ms, annulation, abandon));
    if (issue.index() == 1) {
        co_return Echec(std::move(std::get<1>(issue)));
    }
    // The watcher's stop may have ended the download before the watcher itself.
    if (!std::get<0>(issue) && annulation.load()) {
        co_return Echec(std::move(abandon));
    }
    // A download that ended first with its bytes is returned as a success even if the stop flag
    // was raised meanwhile; the flag only changes the error of a failed one.
    co_return std::move(std::get<0>(issue));
}

void publier_l_etape(ContexteDeMaj& c, std::optional<EtapeDeMaj> etape)
{
    // Serialised first, since `etape` is moved away just below. The `replace` handler turns
    // invalid UTF-8 in an error text into U+FFFD, where the default one would throw.
    std::string charge = etape_en_json(etape).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    {
        // Stored before the event is posted, so a page that receives the event and then reads the
        // record finds this one or a later one. The lock is released before posting.
        std::scoped_lock v(c.maj.verrou);
        c.maj.derniere_etape = std::move(etape);
    }
    // Posted even from the loop's own thread, so that records keep their order.
    c.boucle.sur_la_boucle([&vues = c.vues, charge = std::move(charge)] {
        (void)vues.emettre("main", "maj:lancement", charge); // no page yet: it reads the stored record
    });
}

asio::awaitable<void> chercher_une_maj(ContexteDeMaj& c, Mode mode)
{
    // Testing and claiming are one atomic step, so two runs starting together cannot both go on.
    // The guard comes after the early return: a run turned away must not lower the flag of the one
    // in progress.
    if (c.maj.maj_en_cours.exchange(true)) {
        co_return; // another run is going on
    }
    const BaisserEnSortant fin(c.maj.maj_en_cours);
    const auto message = co_await rechercher(c, mode);
    if (message) {
        diagnostic("maj", *message);
    }
}

asio::awaitable<void> veiller_sur_la_maj(ContexteDeMaj& c, std::chrono::milliseconds periode)
{
    for (;;) {
        const bool arrivee = co_await c.runtime.attendre(periode);
        if (!arrivee) {
            co_return; // the runtime is stopping
        }
        if (plateforme::principale_fermee(c.boucle, c.fenetres)) {
            // Awaited inside the loop, so the next period starts once the run is over; a long
            // download pushes the next check back.
            co_await chercher_une_maj(c, Mode::fenetre_fermee);
        }
    }
}

std::string signaler_l_echec(ContexteDeMaj& c, Mode mode, std::string_view version, std::string_view detail)
{
    std::string_view mot = mot_du_mode(mode);
    // A run begun with the window closed still reports its failure if the window has been opened
    // since.
    if (mode == Mode::fenetre_fermee && plateforme::principale_fermee(c.boucle, c.fenetres)) {
        publier_l_etape(c, std::nullopt); // nobody is looking: no dialog
    } else {
        publier(c, Etape::echec, version, std::nullopt, std::string(detail));
        // Both records are posted in order, so an open page sees the failure, while the stored
        // value ends up empty and a page loaded later does not meet an old error.
        publier_l_etape(c, std::nullopt);
    }
    return fmt::format("{} non installee {} : {}", version, mot, detail);
}

std::chrono::seconds periode_de_veille(const char* valeur)
{
    if (valeur == nullptr) {
        return periode_par_defaut;
    }
    std::string_view texte(valeur);
    if (texte.starts_with('+')) {
        texte.remove_prefix(1);
    }
    std::uint64_t s = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), s);
    // The whole text must be consumed: "+900" gives 900, while "15s" stops early and falls back to
    // the default, as do an empty text, "0" and a number over 64 bits.
    if (texte.empty() || erreur != std::errc() || fin != texte.data() + texte.size() || s == 0) {
        return periode_par_defaut;
    }
    // Beyond what a timer can count in milliseconds, the watch simply never comes.
    constexpr auto plafond = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds::max());
    // The comparison is made unsigned, before the cast, so a value above the signed range is
    // capped and does not turn negative. The capped result can be converted back to milliseconds
    // without overflow.
    return std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(s, plafond.count())));
}

void demarrer_la_recherche_au_lancement(ContexteDeMaj& c, const char* interrupteur)
{
    if (interrupteur != nullptr) {
        diagnostic("maj", "recherche du lancement coupee (QUILLMOOR_SANS_MAJ_AU_LANCEMENT)");
        return;
    }
    // `demarrage_cache` is read here, so `lire_la_marque` must have run before; otherwise a hidden
    // restart would be treated as an ordinary launch.
    c.runtime.lancer(chercher_une_maj(c, c.maj.demarrage_cache.load() ? Mode::fenetre_fermee : Mode::au_lancement));
}

void demarrer_la_veille(ContexteDeMaj& c, std::chrono::milliseconds periode)
{
    // The watch waits before it looks, so its first check comes one full period after this call.
    c.runtime.lancer(veiller_sur_la_maj(c, periode));
}

} // namespace quillmoor::maj

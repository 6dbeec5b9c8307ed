/*
 * Plays a program installer and an HTTP network from scripted answers, and builds the JSON
 * document that announces a version. The network notes a request and copies the answer set for its
 * exact URL under the lock, then delivers it piece by piece with the lock released. The installer
 * holds the replaced program until the new one is either kept or undone. Hooks run outside the
 * locks in both, so a test can act in the middle of an operation.
 */
#include "memoire/maj_memoire.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace quillmoor::memoire {

std::string InstallateurMemoire::plateforme() const
{
    std::scoped_lock v(verrou);
    return cle_de_plateforme;
}

std::optional<plateforme::Obstacle> InstallateurMemoire::obstacle() const
{
    std::scoped_lock v(verrou);
    return obstacle_joue;
}

Resultat<void> InstallateurMemoire::remplacer(std::string_view octets)
{
    std::function<void()> crochet;
    {
        std::scoped_lock v(verrou);
        // The hook is copied so that it can run unlocked: it may call this object's other methods,
        // which take the same lock, without blocking itself.
        crochet = au_remplacement;
    }
    if (crochet) {
        crochet();
    }
    std::scoped_lock v(verrou);
    // Read after the hook, so a failure the hook sets applies to this very replacement. The
    // program is then left untouched.
    if (echec_du_remplacement) {
        return Echec(*echec_du_remplacement);
    }
    // With "A" installed, replacing by "B" leaves `programme` at "B" and `precedent` at "A". A
    // further replacement by "C" overwrites `precedent` with "B": only one step back is held.
    precedent = std::exchange(programme, std::string(octets));
    ++remplacements;
    return {};
}

bool InstallateurMemoire::programme_a_l_essai() const
{
    std::scoped_lock v(verrou);
    return precedent.has_value();
}

Resultat<void> InstallateurMemoire::garder_le_programme()
{
    std::scoped_lock v(verrou);
    // Dropping the earlier program ends the trial; `revenir_au_precedent` fails from then on.
    precedent.reset();
    ++gardes;
    return {};
}

Resultat<void> InstallateurMemoire::revenir_au_precedent()
{
    std::scoped_lock v(verrou);
    if (!precedent) {
        return Echec("aucune version precedente");
    }
    programme = std::move(*precedent);
    // Needed after the move: a moved-from optional still has a value, and the program would go on
    // counting as on trial.
    precedent.reset();
    ++retours;
    return {};
}

// Cuts the body into pieces of the given sizes, with whatever is left as a last piece. Ten bytes
// with sizes 4 and 3 give pieces of 4, 3 and 3. A size past the end is shortened to what remains,
// and once the body is used up it gives an empty piece.
ReponseJouee ReponseJouee::fichier(std::string_view corps, const std::vector<std::size_t>& tailles, bool annoncee)
{
    ReponseJouee r;
    if (annoncee) {
        // Taken before the loop, which shortens `corps` as it goes; the length announced is that
        // of the whole body.
        r.entetes.emplace_back("Content-Length", std::to_string(corps.size()));
    }
    for (const std::size_t taille : tailles) {
        const std::size_t n = std::min(taille, corps.size());
        r.morceaux.emplace_back(corps.substr(0, n));
        corps.remove_prefix(n);
    }
    if (!corps.empty()) {
        r.morceaux.emplace_back(corps);
    }
    return r;
}

Resultat<plateforme::ReponseHttp> ReseauMemoire::envoyer(const plateforme::RequeteHttp& requete,
                                                         const plateforme::RecevoirUnMorceau& recevoir,
                                                         const std::atomic<bool>* annulation)
{
    ReponseJouee jouee;
    {
        std::scoped_lock v(verrou_);
        requetes_.push_back(requete);
        // Waiters are woken before the answer is looked up, so a request to a URL without an
        // answer counts as well.
        signal_.notify_all();
        const auto it = reponses_.find(requete.url);
        if (it == reponses_.end()) {
            return Echec(fmt::format("connexion impossible : aucun serveur pour {}", requete.url));
        }
        // Working on a copy lets `repondre` change the answer during a transfer without affecting
        // the one under way.
        jouee = it->second;
    }
    if (jouee.erreur) {
        return Echec(*jouee.erreur);
    }
    const auto annulee = [annulation] { return annulation != nullptr && annulation->load(); };
    plateforme::ReponseHttp tete{
        .statut = jouee.statut, .raison = jouee.statut == 200 ? "OK" : "", .entetes = jouee.entetes, .url_finale = {}};
    if (requete.a_l_entete) {
        // The caller sees the head before the first piece, whatever the status, and with
        // `url_finale` still empty.
        requete.a_l_entete(tete);
    }
    const std::size_t n = jouee.morceaux.size();
    // The whole list of pieces is played `repetitions` times: 2 pieces and 3 repetitions give
    // ranks 0 to 5, and rank 3 sends piece 1. With no pieces the loop is skipped, so the modulo
    // never divides by zero.
    for (std::size_t rang = 0; rang < n * jouee.repetitions; ++rang) {
        if (annulee()) {
            return Echec("requete annulee");
        }
        if (avant_le_morceau) {
            // Runs after the cancellation check, so a cancellation raised here still lets this
            // piece through.
            avant_le_morceau(requete.url, rang);
        }
        if (!recevoir(jouee.morceaux[rang % n])) {
            return Echec("transfert interrompu");
        }
    }
    if (jouee.puis_silence) {
        // As a stalled server: only the caller's cancellation ends it (a
        // bounded wait, so that a broken caller fails instead of hanging).
        if (au_silence) {
            au_silence(requete.url);
        }
        // At least 30 seconds in steps of one millisecond. The flag is read again afterwards to
        // choose between the two error texts.
        for (int i = 0; i < 30'000 && !annulee(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Echec(annulee() ? "requete annulee" : "silence sans fin");
    }
    tete.url_finale = requete.url;
    return tete;
}

void ReseauMemoire::repondre(std::string_view url, ReponseJouee reponse)
{
    std::scoped_lock v(verrou_);
    reponses_.insert_or_assign(std::string(url), std::move(reponse));
}

std::vector<std::string> ReseauMemoire::adresses() const
{
    std::scoped_lock v(verrou_);
    std::vector<std::string> sortie;
    for (const auto& r : requetes_) {
        sortie.push_back(r.url);
    }
    return sortie;
}

std::size_t ReseauMemoire::demandes(std::string_view url) const
{
    std::scoped_lock v(verrou_);
    // Counts requests received for exactly this URL, answered or not.
    return static_cast<std::size_t>(
        std::ranges::count_if(requetes_, [url](const plateforme::RequeteHttp& r) { return r.url == url; }));
}

std::vector<plateforme::RequeteHttp> ReseauMemoire::requetes() const
{
    std::scoped_lock v(verrou_);
    return requetes_;
}

bool ReseauMemoire::attendre(std::string_view url, std::size_t n, std::chrono::milliseconds delai)
{
    std::unique_lock v(verrou_);
    // Requests already recorded count, so this returns at once if `n` have arrived. True says they
    // were received, not that their transfers have ended; false means the delay ran out.
    return signal_.wait_for(v, delai, [&] {
        return static_cast<std::size_t>(std::ranges::count_if(
                   requetes_, [url](const plateforme::RequeteHttp& r) { return r.url == url; })) >= n;
    });
}

std::string document_de_version(std::string_view version, std::string_view plateforme, std::string_view url,
                                std::string_view signature)
{
    // The adjacent literals join into one format string, in which fmt turns each doubled brace
    // into a single one. The six closing braces at the end thus print three, closing the platform
    // entry, "platforms" and the document.
    return fmt::format(
        R"({{"version":"{}","notes":"Corrections","pub_date":"2026-03-01T10:00:00Z","severite":"obligatoire",)"
        R"("platforms":{{"{}":{{"url":"{}","signature":"{}"}}}}}})",
        version, plateforme, url, signature);
}

} // namespace quillmoor::memoire

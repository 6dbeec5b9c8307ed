/*
 * Plays an HTTP client from answers registered by address. A request is recorded, may be held
 * back, then picks its answer, all under one mutex; the head and the pieces are then played on the
 * calling thread with the lock released, so that callbacks may use this object. Tests on other
 * threads follow along through attendre, which the recording of each request wakes.
 */
#include "memoire/reseau_memoire.hpp"

#include "plateforme/requete_http.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

namespace quillmoor::memoire {

// Cuts the body in order: "abcdef" with sizes 2 and 3 gives "ab", "cde" and "f".
ReponseJouee ReponseJouee::fichier(std::string_view corps, const std::vector<std::size_t>& tailles, bool annoncee)
{
    ReponseJouee r;
    if (annoncee) {
        // Counted before the cutting starts to shorten `corps`, and for a single pass:
        // `repetitions` isn't included.
        r.entetes.emplace_back("Content-Length", std::to_string(corps.size()));
    }
    for (const std::size_t taille : tailles) {
        // A size beyond what is left takes just the rest; sizes after the end give empty pieces.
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
    plateforme::RequeteHttp envoyee = requete;
    // Only the recorded copy gets its method in capitals, so that tests compare one spelling.
    std::ranges::transform(envoyee.methode, envoyee.methode.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    {
        std::unique_lock v(verrou_);
        const bool nommee = std::ranges::any_of(envoyee.entetes, [](const auto& entete) {
            return std::ranges::equal(entete.first, std::string_view("user-agent"),
                                      [](unsigned char a, unsigned char b) { return std::tolower(a) == b; });
        });
        // A User-Agent set by the caller, in whatever case, wins over the client's own.
        if (agent_ && !nommee) {
            envoyee.entetes.emplace_back("User-Agent", *agent_);
        }
        requetes_.push_back(envoyee);
        // Announced before the wait below, so attendre also counts a held request. Ranks start at
        // 1: held from 2, the first request passes and the second waits.
        signal_.notify_all();
        // A held request waits: what came before it can be looked at in peace.
        signal_.wait(v, [&, rang = requetes_.size()] { return !retenue_ || rang < *retenue_; });
        // Looked up after the hold, so an answer registered meanwhile is used. A fixed answer
        // comes before a service, and a service before the answer to everything.
        const auto it = reponses_.find(requete.url);
        if (it != reponses_.end()) {
            jouee = it->second;
        } else if (const auto service = services_.find(requete.url); service != services_.end()) {
            // Copied, then called without the lock: a service may take its time or call this
            // object back without blocking it.
            const auto servir = service->second;
            v.unlock();
            jouee = servir(envoyee);
            v.lock();
        } else if (a_tout_) {
            jouee = *a_tout_;
        } else {
            // The request stays recorded even though nothing answers it.
            return Echec(
                fmt::format("{} : aucun serveur pour {}", plateforme::http::echec::connexion_impossible, requete.url));
        }
    }
    if (jouee.erreur) {
        return Echec(*jouee.erreur);
    }
    // A null flag means that the request can't be cancelled.
    const auto annulee = [annulation] { return annulation != nullptr && annulation->load(); };
    plateforme::ReponseHttp tete{.statut = jouee.statut,
                                 .raison = jouee.raison.value_or(jouee.statut == 200 ? "OK" : ""),
                                 .entetes = jouee.entetes,
                                 .url_finale = {}};
    if (requete.a_l_entete) {
        requete.a_l_entete(tete);
    }
    const std::size_t n = jouee.morceaux.size();
    // The pieces are cycled through: two pieces repeated three times give ranks 0 to 5, and rank 3
    // plays piece 1. Without pieces the loop is skipped, so the modulo never sees zero.
    for (std::size_t rang = 0; rang < n * jouee.repetitions; ++rang) {
        // Looked at before each piece but not after the last: a cancellation that comes during the
        // last one still ends in success, unless silence follows.
        if (annulee()) {
            return Echec(std::string(plateforme::http::echec::requete_annulee));
        }
        if (avant_le_morceau) {
            avant_le_morceau(requete.url, rang);
        }
        if (!recevoir(jouee.morceaux[rang % n])) {
            return Echec(std::string(plateforme::http::echec::transfert_interrompu));
        }
    }
    if (jouee.puis_silence) {
        // As a stalled server: only the caller's cancellation ends it (a
        // bounded wait, so that a broken caller fails instead of hanging).
        if (au_silence) {
            au_silence(requete.url);
        }
        for (int i = 0; i < 30'000 && !annulee(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Echec(std::string(annulee() ? plateforme::http::echec::requete_annulee : "silence sans fin"));
    }
    // Set only now, so the head passed to `a_l_entete` has it empty.
    tete.url_finale = requete.url;
    return tete;
}

void ReseauMemoire::repondre(std::string_view url, ReponseJouee reponse)
{
    std::scoped_lock v(verrou_);
    // A second answer for the same address replaces the first.
    reponses_.insert_or_assign(std::string(url), std::move(reponse));
}

void ReseauMemoire::servir(std::string_view url, Service service)
{
    std::scoped_lock v(verrou_);
    services_.insert_or_assign(std::string(url), std::move(service));
}

void ReseauMemoire::nommer_le_client(std::string agent)
{
    std::scoped_lock v(verrou_);
    agent_ = std::move(agent);
}

void ReseauMemoire::repondre_a_tout(ReponseJouee reponse)
{
    std::scoped_lock v(verrou_);
    a_tout_ = std::move(reponse);
}

Resultat<void> ReseauMemoire::pret()
{
    std::scoped_lock v(verrou_);
    // Only this check reads the reason: envoyer goes on answering.
    if (hors_service_) {
        return Echec(*hors_service_);
    }
    return {};
}

void ReseauMemoire::mettre_hors_service(std::string raison)
{
    std::scoped_lock v(verrou_);
    hors_service_ = std::move(raison);
}

void ReseauMemoire::retenir_a_partir_de(std::size_t rang)
{
    std::scoped_lock v(verrou_);
    retenue_ = rang;
}

void ReseauMemoire::relacher()
{
    std::scoped_lock v(verrou_);
    retenue_.reset();
    // Wakes the held requests, which then find no limit and go on.
    signal_.notify_all();
}

void ReseauMemoire::oublier_les_requetes()
{
    std::scoped_lock v(verrou_);
    // Also restarts the ranks and the counts that attendre compares with.
    requetes_.clear();
}

bool ReseauMemoire::attendre(std::size_t n, std::chrono::milliseconds delai)
{
    // Requests already recorded count, so calling this after they came doesn't miss them; false
    // means the delay ran out.
    std::unique_lock v(verrou_);
    return signal_.wait_for(v, delai, [&] { return requetes_.size() >= n; });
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
    // Same wait, counting only exact matches of `url`; requests that later failed count too.
    return signal_.wait_for(v, delai, [&] {
        return static_cast<std::size_t>(std::ranges::count_if(
                   requetes_, [url](const plateforme::RequeteHttp& r) { return r.url == url; })) >= n;
    });
}

} // namespace quillmoor::memoire

#pragma once

// The in-memory network every logic test's HTTP goes through: each address
// answers what it was given (or the answer given to all), piece by piece,
// and every request is recorded.
#include "plateforme/http.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmoor::memoire {

// What an address answers.
struct ReponseJouee {
    long statut = 200;
    // Nothing: "OK" for a 200, none otherwise.
    std::optional<std::string> raison;
    plateforme::Entetes entetes;
    std::vector<std::string> morceaux; // the body, piece by piece
    std::size_t repetitions = 1;       // of all the pieces, one after the other: a large body costs no memory
    // After its pieces the answer stays silent until the request is cancelled.
    bool puis_silence = false;
    // The request fails with it before any answer.
    std::optional<std::string> erreur;

    // `corps` cut after each of `tailles` (the rest in a last piece), with
    // its Content-Length when `annoncee`.
    static ReponseJouee fichier(std::string_view corps, const std::vector<std::size_t>& tailles = {},
                                bool annoncee = true);
};

// The head reaches `a_l_entete` before any piece, as over a real network;
// methods go out in capitals.
class ReseauMemoire final : public plateforme::ClientHttp {
public:
    ReseauMemoire() = default;
    // Every address answers `a_tout` unless given an answer of its own.
    explicit ReseauMemoire(ReponseJouee a_tout) : a_tout_(std::move(a_tout)) {}

    Resultat<plateforme::ReponseHttp> envoyer(const plateforme::RequeteHttp& requete,
                                              const plateforme::RecevoirUnMorceau& recevoir,
                                              const std::atomic<bool>* annulation) override;
    Resultat<void> pret() override;

    void repondre(std::string_view url, ReponseJouee reponse);
    // An address whose answer depends on the request, as a server's.
    using Service = std::function<ReponseJouee(const plateforme::RequeteHttp& requete)>;
    void servir(std::string_view url, Service service);
    // Requests without a User-Agent of their own carry this one, as a real
    // client names itself.
    void nommer_le_client(std::string agent);
    // Every address not given an answer of its own answers this one.
    void repondre_a_tout(ReponseJouee reponse);
    // `pret` fails with this, as a client whose library cannot start.
    void mettre_hors_service(std::string raison);
    // The `rang`-th request (from 1) and those after it wait for `relacher`.
    void retenir_a_partir_de(std::size_t rang);
    void relacher();

    // The addresses asked for, in order.
    [[nodiscard]] std::vector<std::string> adresses() const;
    [[nodiscard]] std::size_t demandes(std::string_view url) const;
    [[nodiscard]] std::vector<plateforme::RequeteHttp> requetes() const;
    void oublier_les_requetes();
    // True once `n` requests came for `url` within `delai`.
    bool attendre(std::string_view url, std::size_t n, std::chrono::milliseconds delai);
    // True once `n` requests came, for any address, within `delai`.
    bool attendre(std::size_t n, std::chrono::milliseconds delai);

    // Called on the requesting thread before each piece, with its rank from 0.
    std::function<void(std::string_view url, std::size_t rang)> avant_le_morceau;
    // Called on the requesting thread as an answer falls silent, its pieces all taken.
    std::function<void(std::string_view url)> au_silence;

private:
    mutable std::mutex verrou_;
    std::condition_variable signal_;
    std::map<std::string, ReponseJouee, std::less<>> reponses_;
    std::map<std::string, Service, std::less<>> services_;
    std::optional<std::string> agent_;
    std::optional<ReponseJouee> a_tout_;
    std::optional<std::string> hors_service_;
    std::optional<std::size_t> retenue_;
    std::vector<plateforme::RequeteHttp> requetes_;
};

} // namespace quillmoor::memoire

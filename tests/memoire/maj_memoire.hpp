#pragma once

// The program updates in memory: an installer that keeps "the program" as
// bytes, and a network whose answers each address plays, piece by piece.
#include "plateforme/http.hpp"
#include "plateforme/installateur.hpp"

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
#include <vector>

namespace quillmoor::memoire {

// Replaces "the program" in place as the Linux back end does: the previous
// one stays kept until kept for good or put back.
class InstallateurMemoire final : public plateforme::Installateur {
public:
    std::string plateforme() const override;
    std::optional<plateforme::Obstacle> obstacle() const override;
    Resultat<void> remplacer(std::string_view octets) override;
    bool programme_a_l_essai() const override;
    Resultat<void> garder_le_programme() override;
    Resultat<void> revenir_au_precedent() override;

    // Set them before a run, read them once it is over.
    mutable std::mutex verrou;
    std::string cle_de_plateforme = "linux-x86_64";
    std::string programme = "version A";
    std::optional<std::string> precedent;
    std::optional<plateforme::Obstacle> obstacle_joue;
    std::optional<std::string> echec_du_remplacement;
    // Called as a replacement starts, before anything is decided.
    std::function<void()> au_remplacement;
    int remplacements = 0; // done, failed ones not counted
    int gardes = 0;
    int retours = 0;
};

// What an address answers.
struct ReponseJouee {
    long statut = 200;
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

// Each address answers what it was given; every request is recorded. The
// head reaches `a_l_entete` before any piece, as over a real network.
class ReseauMemoire final : public plateforme::ClientHttp {
public:
    Resultat<plateforme::ReponseHttp> envoyer(const plateforme::RequeteHttp& requete,
                                              const plateforme::RecevoirUnMorceau& recevoir,
                                              const std::atomic<bool>* annulation) override;

    void repondre(std::string_view url, ReponseJouee reponse);
    // The addresses asked for, in order.
    [[nodiscard]] std::vector<std::string> adresses() const;
    [[nodiscard]] std::size_t demandes(std::string_view url) const;
    [[nodiscard]] std::vector<plateforme::RequeteHttp> requetes() const;
    // True once `n` requests came for `url` within `delai`.
    bool attendre(std::string_view url, std::size_t n, std::chrono::milliseconds delai);

    // Called on the requesting thread before each piece, with its rank from 0.
    std::function<void(std::string_view url, std::size_t rang)> avant_le_morceau;
    // Called on the requesting thread as an answer falls silent, its pieces all taken.
    std::function<void(std::string_view url)> au_silence;

private:
    mutable std::mutex verrou_;
    std::condition_variable signal_;
    std::map<std::string, ReponseJouee, std::less<>> reponses_;
    std::vector<plateforme::RequeteHttp> requetes_;
};

// A release document announcing `version` for `plateforme`, its file at `url`.
[[nodiscard]] std::string document_de_version(std::string_view version, std::string_view plateforme,
                                              std::string_view url, std::string_view signature);

} // namespace quillmoor::memoire

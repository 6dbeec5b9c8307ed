#pragma once

// A Discord IPC peer for the tests: a Unix socket `discord-ipc-N` that speaks
// Discord's framing (opcode and length as little-endian u32, then JSON),
// records what each client sends and answers as told. Checked once against
// the npm `discord-rpc` client (tests/linux/pair_discord/), so that it follows
// the protocol rather than our own client.

#include "memoire/dossier_temporaire.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillmoor::tests {

using Json = nlohmann::json;

// What the peer saw on one connection, in order of arrival.
struct ConnexionVue {
    std::optional<Json> poignee_de_main; // the handshake payload
    std::vector<Json> commandes;         // FRAME payloads
    std::vector<Json> pings_envoyes;     // PING payloads sent by the peer
    std::vector<Json> pongs;             // PONG payloads received
    bool fermeture_recue = false;        // the client sent CLOSE
    bool terminee = false;               // the socket is closed, by either side
};

struct ErreurDiscord {
    int code = 4000;
    std::string message;
};

struct ConduiteDuPair {
    std::optional<ErreurDiscord> refus;  // answers the handshake with CLOSE {code, message}
    bool ready = true;                   // false: silent after the handshake
    bool ping_avant_ready = false;       // PING, and READY only once the PONG is back
    bool repondre = true;                // false: commands get no answer
    bool ping_avant_reponse = false;     // PING, and the answer only once the PONG is back
    bool bruit_avant_reponse = false;    // an event and an answer bearing another nonce first
    std::optional<ErreurDiscord> erreur; // commands answered with evt "ERROR"
    bool trame_geante = false;           // after the handshake, a header announcing 1 GiB
    bool bavard = false;                 // commands get endless unrelated events, until the client leaves
};

using memoire::DossierTemporaire;

class PairDiscord {
public:
    // Listens on `dossier`/discord-ipc-`numero` (replacing a stale file there).
    explicit PairDiscord(std::filesystem::path dossier, int numero = 0, ConduiteDuPair conduite = {});
    PairDiscord(const PairDiscord&) = delete;
    PairDiscord& operator=(const PairDiscord&) = delete;
    ~PairDiscord();

    [[nodiscard]] bool en_marche() const { return fil_.joinable(); }
    [[nodiscard]] const std::filesystem::path& chemin() const { return chemin_; }

    // Applies to the frames that arrive from now on.
    void regler(const ConduiteDuPair& conduite);
    [[nodiscard]] std::vector<ConnexionVue> connexions() const;
    // Waits until `condition` holds; false after a generous safety net, so a
    // broken rule fails instead of hanging.
    [[nodiscard]] bool attendre(const std::function<bool(const std::vector<ConnexionVue>&)>& condition,
                                std::chrono::seconds delai = std::chrono::seconds(30)) const;
    // Closes every open connection at once, as a Discord that quits; returns
    // when they are closed.
    void rompre();

private:
    struct Client;
    void servir();
    void traiter(Client& client, std::uint32_t code, const std::string& charge);
    void envoyer(Client& client, std::uint32_t code, const Json& donnees);
    void clore(Client& client);
    void reveiller();

    std::filesystem::path chemin_;
    int ecoute_ = -1;
    int reveil_[2] = {-1, -1};
    mutable std::mutex verrou_;
    mutable std::condition_variable signal_;
    ConduiteDuPair conduite_;
    std::vector<ConnexionVue> vues_;
    bool arret_ = false;
    bool rupture_demandee_ = false;
    std::thread fil_;
};

} // namespace quillmoor::tests

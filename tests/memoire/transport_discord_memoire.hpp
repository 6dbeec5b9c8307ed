#pragma once

// Discord's transport in memory: the shared protocol runs over in-memory
// streams, against peers that answer frames as Discord does, at names
// numbered 0 to 9 as the systems' are.
#include "plateforme/discord.hpp"
#include "plateforme/protocole_discord.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quillmoor::memoire {

class PairDiscordMemoire {
public:
    // What it received, over all its connections.
    struct Vue {
        std::vector<nlohmann::json> poignees_de_main;
        std::vector<nlohmann::json> commandes;
        bool fermeture_recue = false;
    };

    PairDiscordMemoire();
    PairDiscordMemoire(const PairDiscordMemoire&) = delete;
    PairDiscordMemoire& operator=(const PairDiscordMemoire&) = delete;
    ~PairDiscordMemoire();

    [[nodiscard]] Vue vue() const;
    // Waits until `n` connections have ended, by either side; false after a
    // generous safety net, so a broken rule fails instead of hanging.
    [[nodiscard]] bool attendre_les_departs(std::size_t n) const;
    // Hangs up on every connection, as a Discord that quits.
    void rompre();

    // A new connection to this peer, as a stream for the protocol.
    [[nodiscard]] std::unique_ptr<plateforme::FluxDiscord> accepter();

    struct Etat;

private:
    std::shared_ptr<Etat> etat_;
};

// The names discord-ipc-0 to 9, each served by a peer or by nobody.
class TransportDiscordMemoire {
public:
    // Serves name `rang` for as long as the peer lives.
    void servir(int rang, const std::shared_ptr<PairDiscordMemoire>& pair);
    // A client that tries the names in order, the first peer found answering.
    [[nodiscard]] std::unique_ptr<plateforme::ClientDiscord> client(plateforme::DureesDiscordIpc durees,
                                                                    std::int64_t processus);

    struct Noms {
        std::mutex verrou;
        std::array<std::weak_ptr<PairDiscordMemoire>, 10> pairs;
    };

private:
    std::shared_ptr<Noms> noms_ = std::make_shared<Noms>();
};

} // namespace quillmoor::memoire

#pragma once

// What every back end of the Discord transport answers alike, against peers
// speaking Discord's framing that the bench serves at the system's own names
// (discord-ipc-0 to 9): each back end's test program instantiates this suite
// with a bench of its own.
#include "plateforme/discord.hpp"
#include "plateforme/protocole_discord.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quillmoor::contrats {

// What a peer received, over all its connections.
struct VueDuPair {
    std::vector<nlohmann::json> poignees_de_main; // the handshakes' payloads
    std::vector<nlohmann::json> commandes;        // the commands' payloads
    bool fermeture_recue = false;                 // a close request came
};

// A peer that answers as Discord does; it stops when destroyed.
class PairDuContrat {
public:
    PairDuContrat() = default;
    PairDuContrat(const PairDuContrat&) = delete;
    PairDuContrat& operator=(const PairDuContrat&) = delete;
    virtual ~PairDuContrat() = default;

    [[nodiscard]] virtual bool en_marche() const = 0;
    // Waits until `connexions` connections have ended, by either side; false
    // after a generous safety net, so a broken rule fails instead of hanging.
    [[nodiscard]] virtual bool attendre_les_departs(std::size_t connexions) const = 0;
    [[nodiscard]] virtual VueDuPair vue() const = 0;
    // Hangs up on its clients, as a Discord that quits.
    virtual void rompre() = 0;
};

class BancDiscord {
public:
    BancDiscord() = default;
    BancDiscord(const BancDiscord&) = delete;
    BancDiscord& operator=(const BancDiscord&) = delete;
    virtual ~BancDiscord() = default;

    // Serves discord-ipc-`rang` of this bench.
    [[nodiscard]] virtual std::unique_ptr<PairDuContrat> servir(int rang) = 0;
    // A client searching this bench's names.
    [[nodiscard]] virtual std::unique_ptr<plateforme::ClientDiscord> client(plateforme::DureesDiscordIpc durees) = 0;
    // What the system's names are, in its error texts ("socket", "tube").
    [[nodiscard]] virtual std::string sorte() const = 0;
    [[nodiscard]] virtual std::int64_t processus() const = 0;
};

struct DosDiscord {
    std::string nom;
    std::function<std::unique_ptr<BancDiscord>()> creer;
};

inline void PrintTo(const DosDiscord& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_dos_discord(const ::testing::TestParamInfo<DosDiscord>& dos)
{
    return dos.param.nom;
}

class ContratDiscord : public ::testing::TestWithParam<DosDiscord> {
protected:
    void SetUp() override { banc_ = GetParam().creer(); }
    BancDiscord& banc() { return *banc_; }

private:
    std::unique_ptr<BancDiscord> banc_;
};

} // namespace quillmoor::contrats

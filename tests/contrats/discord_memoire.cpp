// The Discord transport's contract against in-memory streams and peers.
#include "contrats/discord.hpp"
#include "memoire/transport_discord_memoire.hpp"

namespace quillmoor::contrats {
namespace {

// Fits the in-memory transport and its peers to the bench the Discord contract runs on. The bench
// registers a peer with its transport and gives the case a wrapper sharing that peer, so what a
// client sends through the transport can be read from the wrapper. Clients come from the same
// transport, which is how they find the peers served.
class PairMemoire final : public PairDuContrat {
public:
    explicit PairMemoire(std::shared_ptr<memoire::PairDiscordMemoire> pair) : pair_(std::move(pair)) {}
    bool en_marche() const override { return true; }
    bool attendre_les_departs(std::size_t n) const override { return pair_->attendre_les_departs(n); }
    VueDuPair vue() const override
    {
        const auto vue = pair_->vue();
        return VueDuPair{.poignees_de_main = vue.poignees_de_main,
                         .commandes = vue.commandes,
                         .fermeture_recue = vue.fermeture_recue};
    }
    void rompre() override { pair_->rompre(); }

private:
    std::shared_ptr<memoire::PairDiscordMemoire> pair_;
};

class BancMemoire final : public BancDiscord {
public:
    std::unique_ptr<PairDuContrat> servir(int rang) override
    {
        auto pair = std::make_shared<memoire::PairDiscordMemoire>();
        // Register before the move below: the other way round, the transport would receive a null
        // pointer.
        transport_.servir(rang, pair);
        return std::make_unique<PairMemoire>(std::move(pair));
    }
    std::unique_ptr<plateforme::ClientDiscord> client(plateforme::DureesDiscordIpc durees) override
    {
        // The fixed number from processus() goes to the client here and is what the cases expect
        // back as "pid" in each command.
        return transport_.client(durees, processus());
    }
    std::string sorte() const override { return "flux"; }
    std::int64_t processus() const override { return 4242; }

private:
    // The fixture makes a new bench for each test, so ranks served in one case are unserved in the
    // next.
    memoire::TransportDiscordMemoire transport_;
};

INSTANTIATE_TEST_SUITE_P(Memoire, ContratDiscord,
                         ::testing::Values(DosDiscord{"memoire", [] { return std::make_unique<BancMemoire>(); }}),
                         nom_du_dos_discord);

} // namespace
} // namespace quillmoor::contrats

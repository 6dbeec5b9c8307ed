/*
 * Runs Discord's framed protocol against a peer in the same process, with byte strings in place of
 * a pipe or socket. `connecter` finds the first live peer among the shared names, opens a stream
 * with `accepter` and hands it to the shared greeting code. A write appends to the connection's
 * `entree` and answers whole frames at once, on the writing thread; a read drains `sortie`. A peer
 * and its streams share one `Etat`, whose lock guards both buffers and whose condition wakes
 * blocked readers and tests waiting for departures.
 */
#include "memoire/transport_discord_memoire.hpp"

#include <algorithm>
#include <chrono>
#include <string>

namespace quillmoor::memoire {
namespace {

using nlohmann::json;
using plateforme::InstantDiscord;
using plateforme::PanneDuFlux;

enum Code : std::uint32_t { poignee_de_main = 0, trame = 1, fermeture = 2, ping = 3, pong = 4 };

// A frame is the code, then the length of the JSON text, both 32-bit little-endian, then the text.
// Code 1 with 300 bytes of text starts 01 00 00 00 2C 01 00 00.
std::string trame_de(std::uint32_t code, const json& charge)
{
    const std::string texte = charge.dump();
    std::string octets(8, '\0');
    const auto longueur = static_cast<std::uint32_t>(texte.size());
    for (unsigned i = 0; i < 4; ++i) {
        octets[i] = static_cast<char>((code >> (8U * i)) & 0xFFU);
        octets[4 + i] = static_cast<char>((longueur >> (8U * i)) & 0xFFU);
    }
    return octets + texte;
}

// Reads the first four bytes, which the caller must have checked are there. The cast to unsigned
// char matters: a negative char would spread its sign over the higher bytes.
std::uint32_t u32(std::string_view octets)
{
    std::uint32_t n = 0;
    for (unsigned i = 0; i < 4; ++i) {
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(octets[i])) << (8U * i);
    }
    return n;
}

} // namespace

// One lock for the peer and all its connections: the client's thread and
// the test's meet there.
struct PairDiscordMemoire::Etat {
    struct Connexion {
        std::string entree; // from the client, not yet a whole frame
        std::string sortie; // for the client
        bool finie = false; // the peer's end: after `sortie`, end of stream
        bool rompue = false;
        bool partie = false; // counted among the departures
    };

    // Called with the lock held. A closing frame, `rompre` and `fermer` can all reach the same
    // connection, and the flag makes it count once.
    void partir(Connexion& c)
    {
        if (!c.partie) {
            c.partie = true;
            ++departs;
        }
    }

    // Answers every whole frame that has arrived, as Discord does.
    void traiter(Connexion& c)
    {
        // The first test keeps the length from being read before the 8-byte header is complete.
        // With a 20-byte text a frame takes 28 bytes: if 30 have arrived, one frame is answered
        // and 2 bytes stay for a later write.
        while (c.entree.size() >= 8 && c.entree.size() >= 8 + u32(std::string_view(c.entree).substr(4))) {
            const std::uint32_t code = u32(c.entree);
            const std::size_t longueur = u32(std::string_view(c.entree).substr(4));
            const json charge = json::parse(c.entree.substr(8, longueur), nullptr, false);
            c.entree.erase(0, 8 + longueur);
            switch (code) {
            case poignee_de_main:
                vue.poignees_de_main.push_back(charge);
                c.sortie += trame_de(trame, json{{"cmd", "DISPATCH"},
                                                 {"evt", "READY"},
                                                 {"nonce", nullptr},
                                                 {"data", {{"v", 1}, {"user", {{"id", "1045800378228281345"}}}}}});
                break;
            case trame:
                vue.commandes.push_back(charge);
                // The command's nonce is echoed so that a reply can be matched to its request; an
                // absent one becomes null.
                c.sortie += trame_de(trame, json{{"cmd", charge.value("cmd", json())},
                                                 {"evt", nullptr},
                                                 {"data", nullptr},
                                                 {"nonce", charge.value("nonce", json())}});
                break;
            case fermeture:
                vue.fermeture_recue = true;
                // Replies already in `sortie` are kept, and `lire` delivers them before it reports
                // the end of the stream.
                c.finie = true;
                partir(c);
                break;
            case ping: c.sortie += trame_de(pong, charge); break;
            default: break;
            }
        }
    }

    mutable std::mutex verrou;
    mutable std::condition_variable signal;
    Vue vue;
    std::size_t departs = 0;
    std::vector<std::shared_ptr<Connexion>> connexions;
};

namespace {

class FluxMemoire final : public plateforme::FluxDiscord {
public:
    using Etat = PairDiscordMemoire::Etat;
    FluxMemoire(std::shared_ptr<Etat> etat, std::shared_ptr<Etat::Connexion> connexion)
        : etat_(std::move(etat)), connexion_(std::move(connexion))
    {
    }
    // Dropping the stream without closing it still counts as a departure, so
    // `attendre_les_departs` sees it.
    ~FluxMemoire() override { fermer(); }

    // Never waits, so the deadline goes unused. The peer's replies are in `sortie` before this
    // returns. A broken connection is reported as broken even if it was closed afterwards, because
    // that flag is tested first.
    plateforme::ResultatDuFlux<std::size_t> ecrire(std::span<const char> octets, InstantDiscord) override
    {
        std::scoped_lock v(etat_->verrou);
        if (connexion_->rompue) {
            return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::rompue, .detail = "le pair a raccroche"});
        }
        if (connexion_->finie) {
            return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::fermee, .detail = {}});
        }
        connexion_->entree.append(octets.data(), octets.size());
        etat_->traiter(*connexion_);
        etat_->signal.notify_all();
        return octets.size();
    }

    plateforme::ResultatDuFlux<std::size_t> lire(std::span<char> tampon, InstantDiscord limite) override
    {
        std::unique_lock v(etat_->verrou);
        auto& c = *connexion_;
        etat_->signal.wait_until(v, limite, [&] { return !c.sortie.empty() || c.finie || c.rompue; });
        // Pending bytes come before either kind of ending, and even before a timeout. A buffer
        // smaller than `sortie` takes the front and leaves the rest for the next call.
        if (!c.sortie.empty()) {
            const std::size_t n = std::min(tampon.size(), c.sortie.size());
            std::copy_n(c.sortie.begin(), n, tampon.begin());
            c.sortie.erase(0, n);
            return n;
        }
        if (c.rompue) {
            return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::rompue, .detail = "le pair a raccroche"});
        }
        if (c.finie) {
            return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::fermee, .detail = {}});
        }
        return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::delai_depasse, .detail = {}});
    }

    void fermer() override
    {
        std::scoped_lock v(etat_->verrou);
        connexion_->finie = true;
        etat_->partir(*connexion_);
        etat_->signal.notify_all();
    }

private:
    std::shared_ptr<Etat> etat_;
    std::shared_ptr<Etat::Connexion> connexion_;
};

class ClientMemoire final : public plateforme::ClientDiscord {
public:
    ClientMemoire(std::shared_ptr<TransportDiscordMemoire::Noms> noms, plateforme::DureesDiscordIpc durees,
                  std::int64_t processus)
        : noms_(std::move(noms)), durees_(durees), processus_(processus)
    {
    }

    Resultat<std::unique_ptr<plateforme::ConnexionDiscord>> connecter(std::string_view application) override
    {
        std::shared_ptr<PairDiscordMemoire> pair;
        {
            // The lock covers the search alone, not the greeting that follows. Locking the weak
            // pointer yields nothing for a name never served or whose peer is gone, and otherwise
            // keeps the peer alive until this call ends.
            std::scoped_lock v(noms_->verrou);
            for (const auto& nom : noms_->pairs) {
                if ((pair = nom.lock())) {
                    break;
                }
            }
        }
        if (!pair) {
            return Echec(plateforme::discord_introuvable("flux"));
        }
        return plateforme::saluer_discord(pair->accepter(), application, processus_, durees_);
    }

private:
    std::shared_ptr<TransportDiscordMemoire::Noms> noms_;
    plateforme::DureesDiscordIpc durees_;
    std::int64_t processus_;
};

} // namespace

PairDiscordMemoire::PairDiscordMemoire() : etat_(std::make_shared<Etat>()) {}

PairDiscordMemoire::~PairDiscordMemoire()
{
    // Streams hold `Etat` themselves and may outlive the peer; breaking them here wakes their
    // blocked readers, which would otherwise wait until their deadline.
    rompre();
}

PairDiscordMemoire::Vue PairDiscordMemoire::vue() const
{
    std::scoped_lock v(etat_->verrou);
    return etat_->vue;
}

bool PairDiscordMemoire::attendre_les_departs(std::size_t n) const
{
    std::unique_lock v(etat_->verrou);
    return etat_->signal.wait_for(v, std::chrono::seconds(30), [&] { return etat_->departs >= n; });
}

void PairDiscordMemoire::rompre()
{
    std::scoped_lock v(etat_->verrou);
    for (const auto& c : etat_->connexions) {
        // A connection that already ended keeps its orderly end instead of turning into a broken
        // one.
        if (!c->finie) {
            c->rompue = true;
            etat_->partir(*c);
        }
    }
    etat_->signal.notify_all();
}

std::unique_ptr<plateforme::FluxDiscord> PairDiscordMemoire::accepter()
{
    auto connexion = std::make_shared<Etat::Connexion>();
    {
        std::scoped_lock v(etat_->verrou);
        etat_->connexions.push_back(connexion);
    }
    return std::make_unique<FluxMemoire>(etat_, std::move(connexion));
}

void TransportDiscordMemoire::servir(int rang, const std::shared_ptr<PairDiscordMemoire>& pair)
{
    std::scoped_lock v(noms_->verrou);
    // `at` throws for a rank outside 0 to 9; a negative one becomes a huge index and throws too.
    // Serving a name again replaces its peer.
    noms_->pairs.at(static_cast<std::size_t>(rang)) = pair;
}

std::unique_ptr<plateforme::ClientDiscord> TransportDiscordMemoire::client(plateforme::DureesDiscordIpc durees,
                                                                           std::int64_t processus)
{
    // The client shares the table of names rather than copying it, so a peer served after this
    // call is found by a later `connecter`.
    return std::make_unique<ClientMemoire>(noms_, durees, processus);
}

} // namespace quillmoor::memoire

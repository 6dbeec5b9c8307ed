/*
 * Plays the server end of a local Discord socket for tests. One background thread runs servir,
 * which polls a wake pipe, the listening socket and the open clients, cuts the incoming bytes into
 * frames and hands them to traiter, which records them and answers as the current settings ask.
 * Test threads share the settings, the records and two request flags with it under verrou_, and
 * wait on signal_ for changes. Stopping and breaking connections both work by setting a flag and
 * then writing to the pipe, which ends the poll.
 */
#include "linux/pair_discord.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace quillmoor::tests {
namespace {

// Opcodes carried in the first four bytes of a frame header. traiter closes the connection on a
// value outside this list.
enum Code : std::uint32_t {
    poignee_de_main = 0,
    trame = 1,
    fermeture = 2,
    ping = 3,
    pong = 4,
};

// Frames of real Discord clients are small; a peer that reads anything would hide a client bug.
constexpr std::uint32_t plus_grande_trame = 1U << 20U;

// False when the client went away: what it misses is its own business.
bool ecrire_tout(int fd, const std::string& octets)
{
    std::size_t ecrits = 0;
    while (ecrits < octets.size()) {
        // send may take only part of the data, so the loop resumes at the first unsent byte.
        // MSG_NOSIGNAL turns a vanished client into an error return; without it SIGPIPE would by
        // default end the whole test process.
        const ssize_t n = ::send(fd, octets.data() + ecrits, octets.size() - ecrits, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        ecrits += static_cast<std::size_t>(n);
    }
    return true;
}

// Builds the 8-byte header byte by byte, so the result doesn't depend on the host's byte order.
// Code 1 with length 300 gives 01 00 00 00 2C 01 00 00.
std::string entete(std::uint32_t code, std::uint32_t longueur)
{
    std::string e(8, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        e[i] = static_cast<char>((code >> (8U * i)) & 0xFFU);
        e[4 + i] = static_cast<char>((longueur >> (8U * i)) & 0xFFU);
    }
    return e;
}

// The caller must make sure that four bytes exist from `position` on.
std::uint32_t lire_u32(const std::string& octets, std::size_t position)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast to unsigned char, a byte such as 0x80 could be sign-extended and set
        // all the higher bits of the result.
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(octets[position + i])) << (8U * i);
    }
    return v;
}

Json ready()
{
    return Json{
        {"cmd", "DISPATCH"},
        {"evt", "READY"},
        {"nonce", nullptr},
        {"data",
         {{"v", 1},
          {"config",
           {{"cdn_host", "cdn.discordapp.com"}, {"api_endpoint", "//discord.com/api"}, {"environment", "production"}}},
          {"user",
           {{"id", "1045800378228281345"},
            {"username", "pair"},
            {"discriminator", "0"},
            {"global_name", "Pair de test"},
            {"avatar", nullptr},
            {"bot", false}}}}}};
}

} // namespace

struct PairDiscord::Client {
    int fd = -1;
    // An index into vues_ rather than a pointer, because vues_ may reallocate as it grows. Records
    // are not removed, so the index stays valid after the connection ends.
    std::size_t vue = 0;
    // Bytes received but not yet cut into frames; a frame may arrive in several pieces.
    std::string entree;
    std::optional<Json> apres_le_pong; // a FRAME held back until the client answers the PING
    int pings = 0;
};

// A failure at any step returns before the thread starts, which en_marche then reports as false.
// No exception is raised for it here.
PairDiscord::PairDiscord(std::filesystem::path dossier, int numero, ConduiteDuPair conduite)
    : chemin_(std::move(dossier) / ("discord-ipc-" + std::to_string(numero))), conduite_(std::move(conduite))
{
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const std::string chemin = chemin_.string();
    // The path must leave room for its terminating zero, hence >= rather than >.
    if (chemin.size() >= sizeof(adresse.sun_path) || ::pipe2(reveil_, O_CLOEXEC) != 0) {
        return;
    }
    std::memcpy(adresse.sun_path, chemin.c_str(), chemin.size() + 1);
    ::unlink(chemin.c_str());
    ecoute_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ecoute_ < 0 || ::bind(ecoute_, reinterpret_cast<const sockaddr*>(&adresse), sizeof(adresse)) != 0 ||
        ::listen(ecoute_, 8) != 0) {
        return;
    }
    // Started last, since servir uses the pipe and the listening socket from its first turn.
    fil_ = std::thread([this] { servir(); });
}

PairDiscord::~PairDiscord()
{
    if (fil_.joinable()) {
        {
            // The flag is set before the wake-up byte is written, so the thread that reads the
            // byte finds the flag already set.
            std::scoped_lock v(verrou_);
            arret_ = true;
        }
        reveiller();
        fil_.join();
    }
    // Closed only after the join, because the thread polls these descriptors. Those still at -1
    // were not opened by a constructor that stopped early.
    for (int fd : {ecoute_, reveil_[0], reveil_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::unlink(chemin_.c_str());
}

void PairDiscord::regler(const ConduiteDuPair& conduite)
{
    std::scoped_lock v(verrou_);
    conduite_ = conduite;
}

std::vector<ConnexionVue> PairDiscord::connexions() const
{
    std::scoped_lock v(verrou_);
    return vues_;
}

bool PairDiscord::attendre(const std::function<bool(const std::vector<ConnexionVue>&)>& condition,
                           std::chrono::seconds delai) const
{
    std::unique_lock v(verrou_);
    // The condition is tested first without waiting, then after each notification. It runs with
    // verrou_ held, so it must not call connexions() or regler(), which lock the same mutex.
    return signal_.wait_for(v, delai, [&] { return condition(vues_); });
}

void PairDiscord::rompre()
{
    std::unique_lock v(verrou_);
    rupture_demandee_ = true;
    v.unlock();
    reveiller();
    v.lock();
    // The serving thread may finish before the lock is taken back; testing the flag rather than
    // relying on the notification covers that case.
    signal_.wait(v, [this] { return !rupture_demandee_; });
}

void PairDiscord::reveiller()
{
    const char octet = 1;
    (void)!::write(reveil_[1], &octet, 1);
}

// Takes verrou_ itself, so callers must not hold it. A second call on the same client does
// nothing.
void PairDiscord::clore(Client& client)
{
    if (client.fd < 0) {
        return;
    }
    ::close(client.fd);
    // Marks the client as closed; servir drops such entries at the end of its turn.
    client.fd = -1;
    {
        std::scoped_lock v(verrou_);
        vues_[client.vue].terminee = true;
    }
    signal_.notify_all();
}

void PairDiscord::envoyer(Client& client, std::uint32_t code, const Json& donnees)
{
    const std::string charge = donnees.dump();
    ecrire_tout(client.fd, entete(code, static_cast<std::uint32_t>(charge.size())) + charge);
}

void PairDiscord::servir()
{
    std::vector<Client> clients;
    for (;;) {
        // Rebuilt at each turn: entry 0 is the wake pipe, entry 1 the listening socket, and entry
        // i + 2 is clients[i].
        std::vector<pollfd> attente{{reveil_[0], POLLIN, 0}, {ecoute_, POLLIN, 0}};
        for (const auto& c : clients) {
            attente.push_back({c.fd, POLLIN, 0});
        }
        if (::poll(attente.data(), attente.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((attente[0].revents & POLLIN) != 0) {
            // Several wake-ups may be drained in one read. Nothing is lost, as the bytes carry no
            // meaning and the requests are in the flags.
            std::array<char, 64> vidange{};
            (void)!::read(reveil_[0], vidange.data(), vidange.size());
            bool rompre_tout = false;
            {
                std::scoped_lock v(verrou_);
                if (arret_) {
                    break;
                }
                rompre_tout = rupture_demandee_;
            }
            if (rompre_tout) {
                // Done outside the lock, which clore needs for itself. The flag is cleared only
                // afterwards, so rompre returns once the records are marked as ended.
                for (auto& c : clients) {
                    clore(c);
                }
                clients.clear();
                {
                    std::scoped_lock v(verrou_);
                    rupture_demandee_ = false;
                }
                signal_.notify_all();
                continue; // the poll set refers to closed sockets
            }
        }
        if ((attente[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::scoped_lock v(verrou_);
                vues_.emplace_back();
                // Appended at the end, so the indices of the clients already in the poll set don't
                // move. The new one is first polled on the next turn.
                clients.push_back(
                    Client{.fd = fd, .vue = vues_.size() - 1, .entree = {}, .apres_le_pong = {}, .pings = 0});
            }
            signal_.notify_all();
        }
        for (std::size_t i = 2; i < attente.size(); ++i) {
            // Any event counts, not just POLLIN: after a hang-up or an error, recv returns the
            // outcome that leads to closing.
            if (attente[i].revents == 0) {
                continue;
            }
            Client& c = clients[i - 2];
            std::array<char, 4096> morceau{};
            const ssize_t n = ::recv(c.fd, morceau.data(), morceau.size(), MSG_DONTWAIT);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                clore(c);
                continue;
            }
            c.entree.append(morceau.data(), static_cast<std::size_t>(n));
            // One read may hold several frames, or part of one. With a length of 5, nothing is
            // handled until 13 bytes are there. The descriptor is tested again because traiter may
            // close the client.
            while (c.fd >= 0 && c.entree.size() >= 8) {
                const std::uint32_t code = lire_u32(c.entree, 0);
                const std::uint32_t longueur = lire_u32(c.entree, 4);
                // Checked before the sum below, which is computed on 32 bits: a length of
                // 0xFFFFFFFF would make 8 + length wrap to 7.
                if (longueur > plus_grande_trame) {
                    clore(c);
                    break;
                }
                if (c.entree.size() < 8U + longueur) {
                    break;
                }
                const std::string charge = c.entree.substr(8, longueur);
                c.entree.erase(0, 8U + longueur);
                traiter(c, code, charge);
            }
        }
        // Removal waits until here because the loop above pairs clients with poll entries by
        // position.
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
    for (auto& c : clients) {
        clore(c);
    }
}

void PairDiscord::traiter(Client& client, std::uint32_t code, const std::string& charge)
{
    // Invalid JSON gives a discarded value instead of an exception; it is recorded, but as it is
    // not an object a command gets no answer.
    const Json donnees = Json::parse(charge, nullptr, false);
    ConduiteDuPair conduite;
    {
        std::scoped_lock v(verrou_);
        // Copied so that one frame is answered under one set of settings, even if regler is called
        // meanwhile, and so that sending happens without the lock.
        conduite = conduite_;
        auto& vue = vues_[client.vue];
        switch (code) {
        case poignee_de_main: vue.poignee_de_main = donnees; break;
        case trame: vue.commandes.push_back(donnees); break;
        case fermeture: vue.fermeture_recue = true; break;
        case pong: vue.pongs.push_back(donnees); break;
        default: break;
        }
    }
    signal_.notify_all();

    // Sends `reponse` at once, or after a PING/PONG round trip when asked to.
    const auto repondre = [&](Json reponse, bool ping_d_abord) {
        if (!ping_d_abord) {
            envoyer(client, trame, reponse);
            return;
        }
        // Numbered per connection, so the first payload is {"ping": 1}.
        const Json charge_du_ping{{"ping", ++client.pings}};
        {
            std::scoped_lock v(verrou_);
            vues_[client.vue].pings_envoyes.push_back(charge_du_ping);
        }
        client.apres_le_pong = std::move(reponse);
        envoyer(client, ping, charge_du_ping);
    };

    switch (code) {
    case poignee_de_main:
        if (conduite.refus) {
            envoyer(client, fermeture, Json{{"code", conduite.refus->code}, {"message", conduite.refus->message}});
            clore(client);
        } else if (conduite.trame_geante) {
            // Only the header is sent, with no payload behind it, and the connection stays open.
            ecrire_tout(client.fd, entete(trame, 1U << 30U));
        } else if (conduite.ready) {
            repondre(ready(), conduite.ping_avant_ready);
        }
        break;
    case trame: {
        if (!conduite.repondre || !donnees.is_object()) {
            break;
        }
        const Json commande = donnees.value("cmd", Json());
        const Json nonce = donnees.value("nonce", Json());
        if (conduite.bavard) {
            const Json evenement{
                {"cmd", "DISPATCH"}, {"evt", "ACTIVITY_JOIN"}, {"data", {{"secret", "x"}}}, {"nonce", nullptr}};
            const std::string charge_de_l_evenement = evenement.dump();
            std::string rafale; // many frames per write, so the client always finds one waiting
            for (int i = 0; i < 512; ++i) {
                rafale +=
                    entete(trame, static_cast<std::uint32_t>(charge_de_l_evenement.size())) + charge_de_l_evenement;
            }
            // Ends when a send fails because the client has left. The serving thread stays in this
            // loop until then.
            while (ecrire_tout(client.fd, rafale)) {
            }
            clore(client);
            break;
        }
        if (conduite.bruit_avant_reponse) {
            envoyer(
                client, trame,
                Json{{"cmd", "DISPATCH"}, {"evt", "ACTIVITY_JOIN"}, {"data", {{"secret", "x"}}}, {"nonce", nullptr}});
            envoyer(client, trame,
                    Json{{"cmd", commande},
                         {"evt", "ERROR"},
                         {"data", {{"code", 5000}, {"message", "trop tard"}}},
                         {"nonce", "une-autre-commande"}});
        }
        Json reponse;
        if (conduite.erreur) {
            reponse = Json{{"cmd", commande},
                           {"evt", "ERROR"},
                           {"data", {{"code", conduite.erreur->code}, {"message", conduite.erreur->message}}},
                           {"nonce", nonce}};
        } else {
            const Json args = donnees.value("args", Json::object());
            // value() throws on anything but an object, hence the test. The activity is echoed as
            // the data, or null when there is none.
            const Json activite = args.is_object() ? args.value("activity", Json()) : Json();
            reponse = Json{{"cmd", commande}, {"evt", nullptr}, {"data", activite}, {"nonce", nonce}};
        }
        repondre(std::move(reponse), conduite.ping_avant_reponse);
        break;
    }
    case fermeture: clore(client); break;
    // Returns the raw payload rather than the parsed one, so the client gets its own bytes back.
    case ping: ecrire_tout(client.fd, entete(pong, static_cast<std::uint32_t>(charge.size())) + charge); break;
    case pong:
        // Any PONG releases the held reply; its payload is recorded but not compared with the
        // PING. With nothing held, it is only recorded.
        if (client.apres_le_pong) {
            envoyer(client, trame, *client.apres_le_pong);
            client.apres_le_pong.reset();
        }
        break;
    default:
        clore(client); // unknown opcode: Discord drops such a client
        break;
    }
}

} // namespace quillmoor::tests

// Frames from the local Discord client, read by the real IPC client through a
// real socket: the input is what Discord sends after the handshake, then the
// socket is shut for writing. A small model of the framing (8-byte little-endian
// header, the length bound, the opcodes) says what the client must answer, first
// to the handshake, then to a command whose answer never comes.

#include "exiger.hpp"
#include "plateforme/linux/discord_ipc.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

using namespace quillmoor;
using Json = nlohmann::json;

namespace {

// ---- the model

struct Attendu {
    bool pret = false;     // READY reached
    std::string erreur;    // otherwise, the error text or its beginning
    bool prefixe = false;  // `erreur` is only the beginning
    std::size_t suite = 0; // where the frames after READY start
};

std::uint32_t u32(std::string_view octets, std::size_t i)
{
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(octets[i + k])) << (8U * k);
    }
    return v;
}

// Reads frames from `debut` until READY (when `poignee` is set) or the end.
Attendu modele(std::string_view octets, std::size_t debut, bool poignee)
{
    std::size_t p = debut;
    for (;;) {
        if (octets.size() - p < 8) {
            return {.erreur = "connexion a Discord fermee"};
        }
        const auto code = u32(octets, p);
        const auto longueur = u32(octets, p + 4);
        if (longueur > plateforme::plus_grande_trame_discord) {
            return {.erreur = fmt::format("trame Discord trop grande : {} octets", longueur)};
        }
        if (octets.size() - p - 8 < longueur) {
            return {.erreur = "connexion a Discord fermee"};
        }
        const auto charge = std::string(octets.substr(p + 8, longueur));
        p += 8 + longueur;
        switch (code) {
        case 3: // ping, answered
        case 4: continue;
        case 2: return {.erreur = "Discord a ferme la connexion : ", .prefixe = true};
        case 1: {
            const Json j = Json::parse(charge, nullptr, false);
            if (j.is_discarded() || !j.is_object()) {
                return {.erreur = "trame Discord illisible : JSON invalide"};
            }
            if (!poignee) {
                continue; // no answer bears the command's random nonce
            }
            const Json evenement = j.value("evt", Json());
            if (evenement == "READY") {
                return {.pret = true, .suite = p};
            }
            if (evenement == "ERROR") {
                return {.erreur = "Discord a refuse : ", .prefixe = true};
            }
            continue;
        }
        default: return {.erreur = fmt::format("trame Discord illisible : code {} inconnu", code)};
        }
    }
}

void conforme(const std::string& erreur, const Attendu& attendu)
{
    if (attendu.prefixe) {
        EXIGER(erreur.starts_with(attendu.erreur));
    } else {
        EXIGER(erreur == attendu.erreur);
    }
}

// ---- Discord's side of the socket

struct Ecoute {
    std::filesystem::path dossier;
    int fd = -1;
};

// libFuzzer ends with _Exit, past any clean-up: each run removes instead the
// folders of earlier runs whose process is gone.
constexpr std::string_view prefixe_des_dossiers = "quillmoor-fuzz-discord.";

void oublier_les_dossiers_orphelins()
{
    std::error_code e;
    for (const auto& entree : std::filesystem::directory_iterator("/tmp", e)) {
        const auto nom = entree.path().filename().string();
        if (!nom.starts_with(prefixe_des_dossiers)) {
            continue;
        }
        const long pid = std::strtol(nom.c_str() + prefixe_des_dossiers.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entree.path(), e);
        }
    }
}

const Ecoute& ecoute()
{
    static const Ecoute e = [] {
        oublier_les_dossiers_orphelins();
        Ecoute r{.dossier = fmt::format("/tmp/{}{}", prefixe_des_dossiers, ::getpid())};
        std::filesystem::remove_all(r.dossier);
        std::filesystem::create_directory(r.dossier);
        const auto chemin = (r.dossier / "discord-ipc-0").string();
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        EXIGER(chemin.size() < sizeof(adresse.sun_path));
        std::memcpy(adresse.sun_path, chemin.c_str(), chemin.size() + 1);
        r.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXIGER(r.fd >= 0);
        EXIGER(::bind(r.fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof(adresse)) == 0);
        EXIGER(::listen(r.fd, 4) == 0);
        return r;
    }();
    return e;
}

// Sends `octets` while reading whatever the client writes, shuts the socket for
// writing, then reads until the client lets go.
void parler(int fd, std::string_view octets)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::size_t envoyes = 0;
    bool fin_envoyee = false;
    char tampon[4096];
    for (;;) {
        if (!fin_envoyee && envoyes == octets.size()) {
            ::shutdown(fd, SHUT_WR);
            fin_envoyee = true;
        }
        pollfd p{.fd = fd, .events = static_cast<short>(POLLIN | (fin_envoyee ? 0 : POLLOUT)), .revents = 0};
        if (::poll(&p, 1, -1) < 0) {
            EXIGER(errno == EINTR);
            continue;
        }
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const auto r = ::recv(fd, tampon, sizeof(tampon), 0);
            if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
                return;
            }
        }
        if (!fin_envoyee && (p.revents & POLLOUT) != 0) {
            const auto r = ::send(fd, octets.data() + envoyes, octets.size() - envoyes, MSG_NOSIGNAL);
            if (r > 0) {
                envoyes += static_cast<std::size_t>(r);
            } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
                return; // the client already gave up
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto octets = quillmoor::fuzz::en_texte(donnees, taille);
    const auto& e = ecoute();
    std::thread discord([&] {
        const int fd = ::accept(e.fd, nullptr, nullptr);
        EXIGER(fd >= 0);
        parler(fd, octets);
        ::close(fd);
    });

    // No wait ever runs out here: every read ends with data or the shut socket.
    auto client = plateforme::creer_client_discord({e.dossier}, {.reponse = std::chrono::minutes(5)});
    const auto attendu = modele(octets, 0, true);
    {
        auto connexion = client->connecter("1318400000000000000");
        EXIGER(connexion.has_value() == attendu.pret);
        if (!connexion) {
            conforme(connexion.error(), attendu);
        } else {
            const auto effacee = (*connexion)->effacer_l_activite();
            EXIGER(!effacee.has_value());
            conforme(effacee.error(), modele(octets, attendu.suite, false));
            // Once out of step, the connection keeps its first failure.
            const auto encore = (*connexion)->effacer_l_activite();
            EXIGER(!encore.has_value());
            EXIGER(encore.error() == effacee.error());
        }
    }
    discord.join();
    return 0;
}

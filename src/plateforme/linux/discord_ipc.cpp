/*
 * Finds a listening Unix socket in a list of folders, checks which user is behind it, and hands
 * the connection to saluer_discord as a byte stream. The folder list is fixed when the client is
 * created, but connecter walks it from the start on each call; only the set of paths already
 * reported carries over. The stream tries the system call first and sleeps in poll only when that
 * call would block, up to a deadline that is a point in time, not a duration. Its failures tell a
 * closed peer, a passed deadline and a broken connection apart.
 */
#include "plateforme/linux/discord_ipc.hpp"

#include "commun/descripteur.hpp"
#include "commun/diagnostic.hpp"

#include <fmt/format.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>

namespace quillmoor::plateforme {
namespace {

std::string texte_d_errno(int numero)
{
    return std::system_category().message(numero);
}

PanneDuFlux panne_d_errno(int numero)
{
    return PanneDuFlux{.sorte = PanneDuFlux::rompue, .detail = texte_d_errno(numero)};
}

// Rounds up, so 0.3 ms left gives 1: rounding down to 0 would make poll give up before the
// deadline. A deadline already past gives 0, a single look without waiting, never a negative
// number, which poll takes as "wait forever". The upper bound keeps the count within an int.
int millisecondes_avant(InstantDiscord limite)
{
    const auto reste = std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(reste.count(), 0, 1'000'000));
}

// A connected, non-blocking stream socket.
class SocketDiscord final : public FluxDiscord {
public:
    explicit SocketDiscord(Descripteur fd) : fd_(std::move(fd)) {}

    // Returns what one send accepted, which may be fewer bytes than given, so the caller must send
    // the rest itself. The deadline is looked at only when the socket's buffer is full.
    ResultatDuFlux<std::size_t> ecrire(std::span<const char> octets, InstantDiscord limite) override
    {
        for (;;) {
            // MSG_NOSIGNAL: a peer that went away must give an error, not SIGPIPE.
            const ssize_t r = ::send(fd_.get(), octets.data(), octets.size(), MSG_NOSIGNAL);
            if (r >= 0) {
                return static_cast<std::size_t>(r);
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return std::unexpected(panne_d_errno(errno));
            }
            if (auto pret = attendre(POLLOUT, limite); !pret) {
                return std::unexpected(pret.error());
            }
        }
    }

    // Returns as soon as some bytes are there, not when the buffer is full. The buffer must not be
    // empty: recv into zero bytes returns 0, which is read below as the peer having closed.
    ResultatDuFlux<std::size_t> lire(std::span<char> tampon, InstantDiscord limite) override
    {
        for (;;) {
            const ssize_t r = ::recv(fd_.get(), tampon.data(), tampon.size(), 0);
            if (r > 0) {
                return static_cast<std::size_t>(r);
            }
            if (r == 0) {
                return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::fermee, .detail = {}});
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return std::unexpected(panne_d_errno(errno));
            }
            if (auto pret = attendre(POLLIN, limite); !pret) {
                return std::unexpected(pret.error());
            }
        }
    }

    // shutdown ends the connection itself, even if another descriptor still refers to it; it must
    // come first, since it needs the descriptor open.
    void fermer() override
    {
        ::shutdown(fd_.get(), SHUT_RDWR);
        (void)fd_.fermer();
    }

private:
    ResultatDuFlux<void> attendre(short evenement, InstantDiscord limite)
    {
        // The time left is computed anew on each turn, so signals cannot stretch the wait:
        // interrupted 200 ms into a 500 ms wait, the next poll gets about 300.
        for (;;) {
            pollfd p{.fd = fd_.get(), .events = evenement, .revents = 0};
            const int r = ::poll(&p, 1, millisecondes_avant(limite));
            if (r > 0) {
                return {}; // readable, writable, or an error that the next call reports
            }
            if (r == 0) {
                return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::delai_depasse, .detail = {}});
            }
            if (errno != EINTR) {
                return std::unexpected(panne_d_errno(errno));
            }
        }
    }

    Descripteur fd_;
};

class ClientIpc final : public ClientDiscord {
public:
    ClientIpc(std::vector<DossierDeSockets> dossiers, DureesDiscordIpc durees)
        : dossiers_(std::move(dossiers)), durees_(durees)
    {
    }

    Resultat<std::unique_ptr<ConnexionDiscord>> connecter(std::string_view application) override
    {
        for (const auto& dossier : dossiers_) {
            if (!dossier_sur(dossier)) {
                continue;
            }
            // A missing number does not end the search: with only discord-ipc-2 present, 0 and 1
            // are skipped and 2 is still tried.
            for (int i = 0; i < 10; ++i) {
                const std::string chemin = (dossier.chemin() / fmt::format("discord-ipc-{}", i)).string();
                // A link could lead the presence to another socket of this user's,
                // one that is not Discord's; the name must be the socket itself.
                struct stat etat {};
                if (::lstat(chemin.c_str(), &etat) != 0) {
                    continue;
                }
                if (S_ISLNK(etat.st_mode)) {
                    signaler_une_fois(chemin, "lien symbolique");
                    continue;
                }
                if (!S_ISSOCK(etat.st_mode)) {
                    continue;
                }
                auto fd = ouvrir(chemin);
                if (!fd) {
                    continue;
                }
                // Any local user can create a socket of that name under /tmp: the
                // presence and the application ID go only to a process of our own user.
                const auto utilisateur = utilisateur_du_pair(fd->get());
                if (!utilisateur) {
                    signaler_une_fois(chemin, fmt::format("utilisateur inconnu ({})", utilisateur.error()));
                    continue;
                }
                if (*utilisateur != ::geteuid()) {
                    signaler_une_fois(chemin, fmt::format("il appartient a l'utilisateur {}", *utilisateur));
                    continue;
                }
                return saluer_discord(std::make_unique<SocketDiscord>(std::move(*fd)), application, ::getpid(),
                                      durees_);
            }
        }
        return Echec(discord_introuvable("socket"));
    }

private:
    // Whether the folders below the base are all this user's own, none a link:
    // under /tmp, another user's folder could hold links or sockets of its choosing.
    bool dossier_sur(const DossierDeSockets& dossier)
    {
        // For base /tmp and sub-folder app/com.discordapp.Discord, this checks /tmp/app, then
        // /tmp/app/com.discordapp.Discord; the base itself is not checked. With an empty
        // sub-folder the loop does not run and the answer is true.
        std::filesystem::path courant = dossier.base;
        for (const auto& partie : dossier.sous_dossier) {
            courant /= partie;
            struct stat etat {};
            if (::lstat(courant.c_str(), &etat) != 0) {
                return false;
            }
            if (S_ISLNK(etat.st_mode)) {
                signaler_une_fois(courant.string(), "lien symbolique");
                return false;
            }
            if (!S_ISDIR(etat.st_mode)) {
                return false;
            }
            if (etat.st_uid != ::geteuid()) {
                signaler_une_fois(courant.string(), fmt::format("il appartient a l'utilisateur {}", etat.st_uid));
                return false;
            }
        }
        return true;
    }

    // Each pass of the presence tries again: a path set aside is said once.
    void signaler_une_fois(const std::string& chemin, std::string_view raison)
    {
        {
            // The lock covers only the set, not the writing of the message. The key is the path
            // alone: one reported for one reason stays silent if set aside later for another.
            std::scoped_lock v(verrou_);
            if (!deja_signales_.insert(chemin).second) {
                return;
            }
        }
        diagnostic("presence", fmt::format("{} ignore : {}", chemin, raison));
    }

    // A socket that accepts the connection; none for a missing, stale or full one.
    static std::optional<Descripteur> ouvrir(const std::string& chemin)
    {
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        // The terminating zero must fit too: sun_path holds 108 bytes on Linux, so a path of 107
        // passes and one of 108 is refused rather than cut short.
        if (chemin.size() >= sizeof(adresse.sun_path)) {
            return std::nullopt;
        }
        std::memcpy(adresse.sun_path, chemin.c_str(), chemin.size() + 1);
        // Non-blocking from creation, so connect does not wait either: a listener whose queue is
        // full fails at once with EAGAIN. SOCK_CLOEXEC keeps the descriptor out of programs this
        // process starts.
        Descripteur fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) {
            return std::nullopt;
        }
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&adresse), sizeof(adresse)) != 0) {
            return std::nullopt;
        }
        return fd;
    }

    // The user the listening process ran as when it called listen(), as the kernel recorded it.
    static Resultat<uid_t> utilisateur_du_pair(int fd)
    {
        ucred pair{};
        socklen_t taille = sizeof(pair);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &pair, &taille) != 0) {
            return Echec(texte_d_errno(errno));
        }
        return pair.uid;
    }

    std::vector<DossierDeSockets> dossiers_;
    DureesDiscordIpc durees_;
    // Guards deja_signales_ only; the folders and durations are not changed after construction.
    std::mutex verrou_;
    std::set<std::string> deja_signales_;
};

} // namespace

std::vector<DossierDeSockets> dossiers_des_sockets_discord(const std::function<const char*(const char*)>& environnement)
{
    std::vector<std::string> bases;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* valeur = environnement(variable);
        if (valeur != nullptr && *valeur != '\0') {
            bases.emplace_back(valeur);
        }
    }
    bases.emplace_back("/tmp");
    std::vector<DossierDeSockets> dossiers;
    for (auto base : bases) {
        // Without this, "/tmp/" and "/tmp" would compare as different paths and be searched twice.
        // The size test keeps a lone "/" from becoming empty.
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
        for (const char* sous_dossier : {"", "app/com.discordapp.Discord", "snap.discord"}) {
            DossierDeSockets d(base, sous_dossier);
            // Searching the list itself keeps the order of first appearance. With only
            // TMPDIR=/tmp/ set, the first base gives three folders and the final /tmp adds none.
            if (std::find(dossiers.begin(), dossiers.end(), d) == dossiers.end()) {
                dossiers.push_back(std::move(d));
            }
        }
    }
    return dossiers;
}

std::unique_ptr<ClientDiscord> creer_client_discord(std::vector<DossierDeSockets> dossiers, DureesDiscordIpc durees)
{
    return std::make_unique<ClientIpc>(std::move(dossiers), durees);
}

std::unique_ptr<ClientDiscord> creer_client_discord()
{
    // The environment is read here, once: a variable changed later does not affect this client.
    return creer_client_discord(dossiers_des_sockets_discord([](const char* nom) { return std::getenv(nom); }));
}

} // namespace quillmoor::plateforme

#include "plateforme/linux/cache_de_connexions.hpp"

#include "plateforme/linux/glib_ptr.hpp"
#include "plateforme/requete_http.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quillmoor::plateforme {
namespace {

using EasyPtr = systeme::Possede<CURL, curl_easy_cleanup>;
using MultiPtr = systeme::Possede<CURLM, curl_multi_cleanup>;
using PartagePtr = systeme::Possede<CURLSH, curl_share_cleanup>;

// Each pair holds its own parsed trust store (about 1.5 MiB for the system's)
// as long as it keeps a connection. Requests in flight together each need a
// pair of their own, and give it back to be taken again within milliseconds:
// up to `canaux_gardes` idle pairs serve them. Once a burst is over, the idle
// pairs beyond the `canaux_gardes_au_repos` most recent go, at the next loan or
// return after `repos_avant_liberation`.
constexpr size_t canaux_gardes = 8;
constexpr size_t canaux_gardes_au_repos = 2;
constexpr std::chrono::seconds repos_avant_liberation{1};
// Connections one pair keeps: a request's host and a redirection's.
constexpr long connexions_par_canal = 4;

// The sockets open in this process.
std::set<int> sockets_ouverts()
{
    std::set<int> sockets;
    std::error_code ignoree; // a descriptor closed meanwhile is simply not listed
    for (const auto& entree : std::filesystem::directory_iterator("/proc/self/fd", ignoree)) {
        const auto cible = std::filesystem::read_symlink(entree.path(), ignoree).string();
        if (cible.starts_with("socket:")) {
            sockets.insert(std::atoi(entree.path().filename().c_str()));
        }
    }
    return sockets;
}

// A multi handle keeps a pair of sockets of its own to wake its waits, which
// this libcurl opens without close-on-exec; the pair now lives as long as the
// handle, so a program started meanwhile (a restart, the web engine's
// processes) would inherit it. Marked as soon as the handle exists: no socket
// of this program is meant to be inherited.
MultiPtr nouveau_multi()
{
    const std::set<int> avant = sockets_ouverts();
    MultiPtr multi(curl_multi_init());
    for (const int s : sockets_ouverts()) {
        if (!avant.contains(s)) {
            const int drapeaux = ::fcntl(s, F_GETFD);
            if (drapeaux >= 0 && (drapeaux & FD_CLOEXEC) == 0) {
                ::fcntl(s, F_SETFD, drapeaux | FD_CLOEXEC);
            }
        }
    }
    return multi;
}

} // namespace

struct CacheDeConnexions::Canal {
    // The sockets of the pair's connections, open or idle; declared before
    // the handles, whose connections close them when they go.
    std::vector<curl_socket_t> sockets;
    MultiPtr multi;
    EasyPtr easy;

    // Sockets are close-on-exec from birth: the web engine starts its processes
    // while requests run on the pool, and those processes would otherwise keep a
    // copy of the connection (and the service's end of it) open as long as they live.
    static curl_socket_t ouvrir(void* canal, curlsocktype, curl_sockaddr* adresse)
    {
        const curl_socket_t s = ::socket(adresse->family, adresse->socktype | SOCK_CLOEXEC, adresse->protocol);
        if (s != CURL_SOCKET_BAD) {
            static_cast<Canal*>(canal)->sockets.push_back(s);
        }
        return s;
    }
    static int fermer(void* canal, curl_socket_t s)
    {
        std::erase(static_cast<Canal*>(canal)->sockets, s);
        return ::close(s);
    }

    // Between two requests nothing may wait on a connection: bytes there are
    // what a server sent beyond its answer, or its goodbye, and the next
    // answer on that connection would start with them. curl would still take
    // such a connection as alive.
    bool au_repos() const
    {
        return std::ranges::none_of(sockets, [](curl_socket_t s) {
            char octet = 0;
            const ssize_t lus = ::recv(s, &octet, 1, MSG_PEEK | MSG_DONTWAIT);
            return lus >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        });
    }
};

struct CacheDeConnexions::Reserve {
    std::array<std::mutex, CURL_LOCK_DATA_LAST> verrous{};
    std::once_flag partage_fait;
    // Declared before the pairs, which refer to it, so that it goes after them.
    PartagePtr partage;
    struct Libre {
        std::unique_ptr<Canal> canal;
        std::chrono::steady_clock::time_point depuis;
    };
    std::mutex mutex;
    // Oldest first; loans take the most recent.
    std::vector<Libre> libres;

    // Takes out, under `mutex`, the pairs to free: beyond the cap, and the
    // older ones left idle too long. Freed by the caller, outside the lock.
    std::vector<std::unique_ptr<Canal>> en_trop(std::chrono::steady_clock::time_point maintenant)
    {
        std::vector<std::unique_ptr<Canal>> sortis;
        while (libres.size() > canaux_gardes || (libres.size() > canaux_gardes_au_repos &&
                                                 maintenant - libres.front().depuis > repos_avant_liberation)) {
            sortis.push_back(std::move(libres.front().canal));
            libres.erase(libres.begin());
        }
        return sortis;
    }

    // Made by the first loan, once libcurl is set up (not with the client,
    // which the program makes at start-up). Connections themselves are not
    // shared: curl does not support one connection cache used from several
    // threads at once, hence a multi handle of its own for each pair.
    // Without a share, each pair still keeps its own sessions and addresses.
    void partager()
    {
        std::call_once(partage_fait, [this] {
            PartagePtr p(curl_share_init());
            if (p && curl_share_setopt(p.get(), CURLSHOPT_LOCKFUNC, &Reserve::verrouiller) == CURLSHE_OK &&
                curl_share_setopt(p.get(), CURLSHOPT_UNLOCKFUNC, &Reserve::deverrouiller) == CURLSHE_OK &&
                curl_share_setopt(p.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                curl_share_setopt(p.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
                curl_share_setopt(p.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK) {
                partage = std::move(p);
            }
        });
    }

    static void verrouiller(CURL*, curl_lock_data quoi, curl_lock_access, void* reserve)
    {
        static_cast<Reserve*>(reserve)->verrous.at(static_cast<size_t>(quoi)).lock();
    }
    static void deverrouiller(CURL*, curl_lock_data quoi, void* reserve)
    {
        static_cast<Reserve*>(reserve)->verrous.at(static_cast<size_t>(quoi)).unlock();
    }
};

CacheDeConnexions::CacheDeConnexions() : reserve_(std::make_shared<Reserve>()) {}

CacheDeConnexions::~CacheDeConnexions() = default;

Resultat<CacheDeConnexions::Emprunt> CacheDeConnexions::emprunter()
{
    reserve_->partager();
    std::vector<std::unique_ptr<Canal>> a_liberer; // after the lock, with their connections
    {
        const std::lock_guard verrou(reserve_->mutex);
        a_liberer = reserve_->en_trop(std::chrono::steady_clock::now());
        while (!reserve_->libres.empty()) {
            auto canal = std::move(reserve_->libres.back().canal);
            reserve_->libres.pop_back();
            if (canal->au_repos()) {
                return Emprunt(reserve_, std::move(canal));
            }
            a_liberer.push_back(std::move(canal)); // a later idle pair may still serve
        }
    }
    auto canal = std::make_unique<Canal>(Canal{.multi = nouveau_multi(), .easy = EasyPtr(curl_easy_init())});
    if (!canal->multi || !canal->easy) {
        return Echec{fmt::format("{} : initialisation de libcurl", http::echec::requete_impossible)};
    }
    curl_multi_setopt(canal->multi.get(), CURLMOPT_MAXCONNECTS, connexions_par_canal);
    return Emprunt(reserve_, std::move(canal));
}

CacheDeConnexions::Emprunt::Emprunt(std::shared_ptr<Reserve> reserve, std::unique_ptr<Canal> canal)
    : reserve_(std::move(reserve)), canal_(std::move(canal))
{
    // The share is set after every reset: the handle must not depend on
    // which options a reset keeps.
    CURL* easy = canal_->easy.get();
    if (reserve_->partage) {
        curl_easy_setopt(easy, CURLOPT_SHARE, reserve_->partage.get());
    }
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Canal::ouvrir);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, canal_.get());
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Canal::fermer);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, canal_.get());
}

CacheDeConnexions::Emprunt::Emprunt(Emprunt&&) noexcept = default;
CacheDeConnexions::Emprunt& CacheDeConnexions::Emprunt::operator=(Emprunt&&) noexcept = default;

CacheDeConnexions::Emprunt::~Emprunt()
{
    if (!canal_) {
        return;
    }
    // The request's options point at its own buffers, header list and body,
    // which go with it; the connections, sessions and addresses stay.
    curl_easy_reset(canal_->easy.get());
    std::vector<std::unique_ptr<Canal>> a_liberer; // after the lock, with their connections
    const auto maintenant = std::chrono::steady_clock::now();
    const std::lock_guard verrou(reserve_->mutex);
    reserve_->libres.push_back({std::move(canal_), maintenant});
    a_liberer = reserve_->en_trop(maintenant);
}

CURL* CacheDeConnexions::Emprunt::easy() const
{
    return canal_->easy.get();
}

CURLM* CacheDeConnexions::Emprunt::multi() const
{
    return canal_->multi.get();
}

} // namespace quillmoor::plateforme

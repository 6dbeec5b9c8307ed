#include "plateforme/linux/cache_de_connexions.hpp"

#include "plateforme/linux/glib_ptr.hpp"
#include "plateforme/requete_http.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quillmoor::plateforme {
namespace {

using MultiPtr = systeme::Possede<CURLM, curl_multi_cleanup>;
using PartagePtr = systeme::Possede<CURLSH, curl_share_cleanup>;

// Connections kept: requests in flight together over HTTP/1.1 need one each,
// and a redirection may lead elsewhere.
constexpr long connexions_gardees = 16;
// curl only wakes its waits for the sockets' sake: the annulation flags are
// checked at least this often while a transfer that has one waits.
constexpr int intervalle_d_annulation_ms = 50;
constexpr int intervalle_sans_annulation_ms = 1000;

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
// this libcurl opens without close-on-exec; the pair lives as long as the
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
    if (multi) {
        curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, connexions_gardees);
        curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    }
    return multi;
}

int port_local(curl_socket_t s)
{
    sockaddr_storage adresse{};
    socklen_t taille = sizeof adresse;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0) {
        return -1;
    }
    if (adresse.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(adresse).sin_port);
    }
    if (adresse.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(adresse).sin6_port);
    }
    return -1;
}

// Bytes, or the peer's goodbye, waiting on a connection.
bool attend_quelque_chose(curl_socket_t s)
{
    char octet = 0;
    const ssize_t lus = ::recv(s, &octet, 1, MSG_PEEK | MSG_DONTWAIT);
    return lus >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace

// One request, from its call until its caller has its result.
struct CacheDeConnexions::EnVol {
    Moteur* moteur = nullptr;
    CURL* easy = nullptr;
    const std::atomic<bool>* annulation = nullptr;
    // What it is on, in use as long as it runs: the sockets it opened, and
    // the local ports of the connections its requests went out on (opened or
    // reused, as curl reports them just before sending).
    std::vector<curl_socket_t> ouverts{};
    std::vector<int> ports_locaux{};
    // Under the engine's mutex.
    bool fini = false;
    bool a_conduire = false; // handed the driving of every transfer
    Resultat<Issue> issue = Issue{};
    std::condition_variable reveil{};

    bool annulation_demandee() const { return annulation != nullptr && annulation->load(); }
};

struct CacheDeConnexions::Moteur {
    std::array<std::mutex, CURL_LOCK_DATA_LAST> verrous{};
    // Declared before the multi handle, so that they outlive its connections:
    // addresses and TLS sessions, and the sockets those connections close.
    PartagePtr partage;
    std::vector<curl_socket_t> sockets;
    // Swapped under `mutex` (callers wake it from their own threads).
    MultiPtr multi;

    // The driver's alone, handed over with the role.
    std::vector<EnVol*> actifs;
    bool connexion_douteuse = false;

    std::mutex mutex;
    bool conduit = false;
    std::vector<EnVol*> en_attente; // not yet on the multi handle

    // Made by the first request, once libcurl is set up (not with the client,
    // which the program makes at start-up). Under `mutex`.
    Resultat<void> preparer()
    {
        if (multi) {
            return {};
        }
        PartagePtr p(curl_share_init());
        if (p && curl_share_setopt(p.get(), CURLSHOPT_LOCKFUNC, &Moteur::verrouiller) == CURLSHE_OK &&
            curl_share_setopt(p.get(), CURLSHOPT_UNLOCKFUNC, &Moteur::deverrouiller) == CURLSHE_OK &&
            curl_share_setopt(p.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
            curl_share_setopt(p.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
            curl_share_setopt(p.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK) {
            partage = std::move(p);
        }
        multi = nouveau_multi();
        if (!multi) {
            return Echec{fmt::format("{} : initialisation de libcurl", http::echec::requete_impossible)};
        }
        return {};
    }

    // Sockets are close-on-exec from birth: the web engine starts its processes
    // while requests run, and those processes would otherwise keep a copy of
    // the connection (and the service's end of it) open as long as they live.
    static curl_socket_t ouvrir(void* donnees, curlsocktype, curl_sockaddr* adresse)
    {
        auto& en_vol = *static_cast<EnVol*>(donnees);
        const curl_socket_t s = ::socket(adresse->family, adresse->socktype | SOCK_CLOEXEC, adresse->protocol);
        if (s != CURL_SOCKET_BAD) {
            en_vol.moteur->sockets.push_back(s);
            en_vol.ouverts.push_back(s);
        }
        return s;
    }
    static int avant_l_envoi(void* donnees, char*, char*, int, int port_local)
    {
        static_cast<EnVol*>(donnees)->ports_locaux.push_back(port_local);
        return CURL_PREREQFUNC_OK;
    }
    static int fermer(void* donnees, curl_socket_t s)
    {
        std::erase(static_cast<Moteur*>(donnees)->sockets, s);
        return ::close(s);
    }

    static void verrouiller(CURL*, curl_lock_data quoi, curl_lock_access, void* moteur)
    {
        static_cast<Moteur*>(moteur)->verrous.at(static_cast<size_t>(quoi)).lock();
    }
    static void deverrouiller(CURL*, curl_lock_data quoi, void* moteur)
    {
        static_cast<Moteur*>(moteur)->verrous.at(static_cast<size_t>(quoi)).unlock();
    }

    // Whether a connection no request uses has something waiting on it.
    bool une_connexion_au_repos_attend() const
    {
        std::set<curl_socket_t> ouverts;
        std::set<int> ports;
        for (const EnVol* en_vol : actifs) {
            ouverts.insert(en_vol->ouverts.begin(), en_vol->ouverts.end());
            ports.insert(en_vol->ports_locaux.begin(), en_vol->ports_locaux.end());
        }
        return std::ranges::any_of(sockets, [&](curl_socket_t s) {
            return !ouverts.contains(s) && !ports.contains(port_local(s)) && attend_quelque_chose(s);
        });
    }

    // Closes every kept connection: only once no request runs.
    void renouveler()
    {
        MultiPtr nouveau = nouveau_multi();
        if (!nouveau) {
            return; // the old one still serves; its doubtful connection stays avoided
        }
        MultiPtr ancien;
        {
            const std::lock_guard verrou(mutex);
            ancien = std::exchange(multi, std::move(nouveau));
        }
        ancien.reset();
        connexion_douteuse = false;
    }

    // Ends one request and tells its caller; by the driver.
    void terminer(EnVol* en_vol, Resultat<Issue> issue, bool sur_le_multi = true)
    {
        if (sur_le_multi) {
            curl_multi_remove_handle(multi.get(), en_vol->easy);
            std::erase(actifs, en_vol);
        }
        // Told under the lock: the caller's request, its wake-up included, goes
        // as soon as it sees the end.
        const std::lock_guard verrou(mutex);
        en_vol->issue = std::move(issue);
        en_vol->fini = true;
        en_vol->reveil.notify_one();
    }

    void ajouter(const std::vector<EnVol*>& nouveaux)
    {
        if (!connexion_douteuse && une_connexion_au_repos_attend()) {
            connexion_douteuse = true;
        }
        if (connexion_douteuse && actifs.empty()) {
            renouveler();
        }
        for (EnVol* en_vol : nouveaux) {
            if (connexion_douteuse) {
                curl_easy_setopt(en_vol->easy, CURLOPT_FRESH_CONNECT, 1L);
            }
            if (const CURLMcode code = curl_multi_add_handle(multi.get(), en_vol->easy); code != CURLM_OK) {
                terminer(en_vol,
                         Echec{fmt::format("{} : {}", http::echec::requete_impossible, curl_multi_strerror(code))},
                         false);
                continue;
            }
            actifs.push_back(en_vol);
        }
    }

    // Runs every transfer until `moi`'s is over.
    void conduire(const EnVol& moi)
    {
        while (true) {
            std::vector<EnVol*> nouveaux;
            {
                const std::lock_guard verrou(mutex);
                nouveaux.swap(en_attente);
            }
            if (!nouveaux.empty()) {
                ajouter(nouveaux);
            }
            for (EnVol* en_vol : std::vector(actifs)) {
                if (en_vol->annulation_demandee()) {
                    terminer(en_vol, Issue{.annulee = true});
                }
            }
            if (moi.fini) {
                return;
            }
            int en_cours = 0;
            CURLMcode code = curl_multi_perform(multi.get(), &en_cours);
            int restants = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi.get(), &restants)) {
                if (message->msg == CURLMSG_DONE) {
                    const CURLcode resultat = message->data.result;
                    EnVol* en_vol = nullptr;
                    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &en_vol);
                    terminer(en_vol, Issue{.code = resultat});
                }
            }
            if (code == CURLM_OK && !moi.fini) {
                const bool annulables =
                    std::ranges::any_of(actifs, [](const EnVol* en_vol) { return en_vol->annulation != nullptr; });
                code =
                    curl_multi_poll(multi.get(), nullptr, 0,
                                    annulables ? intervalle_d_annulation_ms : intervalle_sans_annulation_ms, nullptr);
            }
            if (code != CURLM_OK) {
                const std::string texte =
                    fmt::format("{} : {}", http::echec::requete_impossible, curl_multi_strerror(code));
                for (EnVol* en_vol : std::vector(actifs)) {
                    terminer(en_vol, Echec{texte});
                }
            }
            if (moi.fini) {
                return;
            }
        }
    }
};

CacheDeConnexions::CacheDeConnexions() : moteur_(std::make_shared<Moteur>()) {}

CacheDeConnexions::~CacheDeConnexions() = default;

Resultat<CacheDeConnexions::Issue> CacheDeConnexions::executer(CURL* easy, const std::atomic<bool>* annulation)
{
    // Once off the multi handle, the request leaves the share: its caller
    // frees the handle after this, possibly once the client has gone.
    struct Detachement {
        CURL* easy;
        ~Detachement() { curl_easy_setopt(easy, CURLOPT_SHARE, nullptr); }
    };
    const std::shared_ptr<Moteur> moteur = moteur_;
    const Detachement detachement{easy};
    EnVol moi{.moteur = moteur.get(), .easy = easy, .annulation = annulation};

    std::unique_lock verrou(moteur->mutex);
    if (auto pret = moteur->preparer(); !pret) {
        return Echec{pret.error()};
    }
    // Set on every request: the caller's handle is its own, options and all.
    if (moteur->partage) {
        curl_easy_setopt(easy, CURLOPT_SHARE, moteur->partage.get());
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &moi);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Moteur::ouvrir);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &moi);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Moteur::avant_l_envoi);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &moi);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Moteur::fermer);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, moteur.get());

    moteur->en_attente.push_back(&moi);
    if (moteur->conduit) {
        curl_multi_wakeup(moteur->multi.get());
        moi.reveil.wait(verrou, [&] { return moi.fini || moi.a_conduire; });
        if (moi.fini) {
            return std::move(moi.issue);
        }
    }
    moteur->conduit = true;
    verrou.unlock();
    moteur->conduire(moi);
    verrou.lock();
    // The role goes to a request still running, else to one not yet added.
    moteur->conduit = false;
    EnVol* suivant = !moteur->actifs.empty()       ? moteur->actifs.front()
                     : !moteur->en_attente.empty() ? moteur->en_attente.front()
                                                   : nullptr;
    if (suivant != nullptr) {
        suivant->a_conduire = true;
        moteur->conduit = true;
        suivant->reveil.notify_one();
    }
    return std::move(moi.issue);
}

} // namespace quillmoor::plateforme

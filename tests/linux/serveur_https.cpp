/*
 * Runs a shell script to make test certificates, then serves HTTPS on the loopback address from a
 * background thread. The certificates come first: their paths feed both the server's constructor
 * and the environment variables set for clients. Construction binds the port before the thread
 * starts, and destruction wakes stalled handlers, stops listening, cuts open connections and
 * joins, in that order. The mutex and condition variable carry the stop signal to the handlers.
 */
#include "linux/serveur_https.hpp"

#include "memoire/dossier_temporaire.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace quillmoor::tests {
namespace {

// Goes up two levels from the fixtures path: /a/b/c gives /a/scripts/ca-de-test.sh.
std::filesystem::path script_ca_de_test()
{
    return std::filesystem::path(QUILLMOOR_FIXTURES).parent_path().parent_path() / "scripts" / "ca-de-test.sh";
}

// Temporary folders of this process, removed at exit.
class DossiersTemporaires {
public:
    const std::filesystem::path& creer()
    {
        const std::lock_guard verrou(mutex_);
        return dossiers_.emplace_back(std::make_unique<memoire::DossierTemporaire>())->chemin();
    }

private:
    std::mutex mutex_;
    // Held by pointer, so a folder object stays at the same address when the vector grows.
    std::vector<std::unique_ptr<memoire::DossierTemporaire>> dossiers_;
};

DossiersTemporaires& dossiers_temporaires()
{
    static DossiersTemporaires dossiers;
    return dossiers;
}

struct FermerFlux {
    void operator()(std::FILE* flux) const noexcept { ::pclose(flux); }
};

} // namespace

Resultat<std::filesystem::path> dossier_temporaire()
{
    return dossiers_temporaires().creer();
}

Resultat<CertificatsDeTest> generer_certificats_de_test(const std::filesystem::path& dossier)
{
    // Standard error joins the pipe so that the script's own messages end up in the Echec text.
    const std::string commande = fmt::format("sh '{}' '{}' 2>&1", script_ca_de_test().string(), dossier.string());
    std::unique_ptr<std::FILE, FermerFlux> flux(::popen(commande.c_str(), "r"));
    if (!flux) {
        return Echec{fmt::format("{} : lancement impossible", commande)};
    }
    std::string sortie;
    std::array<char, 512> tampon{};
    while (const size_t lus = std::fread(tampon.data(), 1, tampon.size(), flux.get())) {
        sortie.append(tampon.data(), lus);
    }
    // Released first, so the deleter does not close the stream a second time. The result is a wait
    // status, not the bare exit code: a script that exits with 1 gives 256 here.
    const int etat = ::pclose(flux.release());
    if (etat != 0) {
        return Echec{fmt::format("{} a echoue ({}) : {}", commande, etat, sortie)};
    }
    return CertificatsDeTest{dossier / "ca.pem", dossier / "serveur.pem", dossier / "serveur.key"};
}

const Resultat<CertificatsDeTest>& certificats_de_test()
{
    // Initialised once even if several threads call together. A failure is kept as well, so later
    // calls return the same error without running the script again.
    static const Resultat<CertificatsDeTest> certificats = []() -> Resultat<CertificatsDeTest> {
        const auto dossier = dossier_temporaire();
        if (!dossier) {
            return Echec{dossier.error()};
        }
        return generer_certificats_de_test(*dossier);
    }();
    return certificats;
}

void faire_confiance_au_ca(const CertificatsDeTest& certificats)
{
    ::setenv("SSL_CERT_FILE", certificats.ca.c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
}

ServeurHttps::ServeurHttps(const CertificatsDeTest& certificats, const Routes& routes)
    : serveur_(certificats.serveur.c_str(), certificats.cle_serveur.c_str())
{
    // A client that hangs up mid-response must not kill the test process
    // through the server's next write.
    std::signal(SIGPIPE, SIG_IGN);
    if (!serveur_.is_valid()) {
        return;
    }
    // port_ is still -1 while this runs, so url() gives a usable address only later, for instance
    // inside a handler.
    routes(serveur_, *this);
    port_ = serveur_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        return;
    }
    fil_ = std::thread([this] {
        serveur_.listen_after_bind();
        // Lets the constructor's wait end even when listening returns before is_running() was ever
        // seen true.
        ecoute_terminee_ = true;
    });
    // stop() only acts on a server that is listening; connections made before
    // then wait in the socket's backlog anyway.
    while (!serveur_.is_running() && !ecoute_terminee_) {
        std::this_thread::yield();
    }
}

ServeurHttps::~ServeurHttps()
{
    {
        const std::lock_guard verrou(mutex_);
        // Set under the mutex, so a handler that has just tested the flag cannot miss the
        // notification and sleep on.
        arret_ = true;
    }
    arret_demande_.notify_all();
    if (fil_.joinable()) {
        serveur_.stop();
        couper_les_connexions();
        fil_.join();
    }
}

// A client that keeps its connection for its next request would hold a
// server thread until the keep-alive delay ends (5 s): the server's ends of
// its connections, in this process, are shut down instead.
void ServeurHttps::couper_les_connexions() const
{
    std::error_code ignoree; // a descriptor closed meanwhile is no connection of ours
    for (const auto& entree : std::filesystem::directory_iterator("/proc/self/fd", ignoree)) {
        int fd = -1;
        try {
            fd = std::stoi(entree.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_in locale{};
        sockaddr_in distante{};
        socklen_t taille = sizeof locale;
        socklen_t taille_distante = sizeof distante;
        // The local port selects the server's ends, since a client's end has port_ as its remote
        // port. Descriptors that are not sockets fail the first call, and a listening socket has
        // no peer.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&locale), &taille) == 0 && locale.sin_family == AF_INET &&
            ntohs(locale.sin_port) == port_ &&
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&distante), &taille_distante) == 0) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
}

std::string ServeurHttps::url(std::string_view chemin) const
{
    return fmt::format("https://127.0.0.1:{}{}", port_, chemin);
}

void ServeurHttps::attendre_l_arret()
{
    std::unique_lock verrou(mutex_);
    // The predicate makes a call that comes after the stop signal return at once.
    arret_demande_.wait(verrou, [this] { return arret_; });
}

} // namespace quillmoor::tests

// The curl back end against local HTTPS servers: the HTTP contract, and what
// only this back end does (its connections, their reuse and inheritance, the
// loading of libcurl, HTTP/2).
#include "contrats/http.hpp"
#include "linux/serveur_https.hpp"
#include "memoire/echange_http.hpp"
#include "plateforme/linux/http_curl.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

// The programs started below receive this process's environment through it.
extern char** environ;

namespace quillmoor::plateforme {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using tests::ServeurHttps;

// A safety net only: a broken stop or cancellation fails instead of hanging.
constexpr std::chrono::seconds filet_de_securite{30};

using memoire::Echange;
using memoire::envoyer;
using memoire::octets_de_toutes_sortes;
using memoire::valeurs;

std::string octets_aleatoires(size_t taille)
{
    // The seed is fixed, so the bytes are the same in every run and a failure can be reproduced.
    std::mt19937 generateur(20240611);
    // The distribution is over int because the standard does not allow character types there; each
    // value is narrowed afterwards.
    std::uniform_int_distribution<int> octet(0, 255);
    std::string octets(taille, '\0');
    for (auto& c : octets) {
        c = static_cast<char>(octet(generateur));
    }
    return octets;
}

// Sets an environment variable, or removes it, for one scope.
class VariableTemporaire {
public:
    // The old value is saved before the change. The name is kept as a pointer, so the caller's
    // string must outlive the object, as a literal does.
    VariableTemporaire(const char* nom, const std::optional<std::string>& valeur) : nom_(nom)
    {
        // The text is copied at once, since the pointer from getenv may stop being valid when the
        // variable changes.
        if (const char* avant = std::getenv(nom)) {
            avant_ = avant;
        }
        appliquer(valeur);
    }
    // A copy would restore the old value a second time, at the end of another scope.
    VariableTemporaire(const VariableTemporaire&) = delete;
    VariableTemporaire& operator=(const VariableTemporaire&) = delete;
    // If the variable did not exist before, avant_ is empty and it is removed again, not left set
    // to an empty string.
    ~VariableTemporaire() { appliquer(avant_); }

private:
    void appliquer(const std::optional<std::string>& valeur)
    {
        // No value removes the variable, while an empty string sets it to empty. The SSL_CERT_FILE
        // cases use both.
        if (valeur) {
            ::setenv(nom_, valeur->c_str(), 1);
        } else {
            ::unsetenv(nom_);
        }
    }

    const char* nom_;
    std::optional<std::string> avant_;
};

// A loopback port with nothing behind it. Listening, the kernel accepts
// connections and then nobody says a word, so the TLS handshake stalls; not
// listening, connections are refused at once.
class PortSansServeur {
public:
    // The socket stays bound for the life of the object even when it does not listen, so no other
    // program can take the port and answer on it.
    explicit PortSansServeur(bool ecoute) : descripteur_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // The zeroed port asks the kernel for a free one, which getsockname then reads back into
        // the same structure.
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t longueur = sizeof adresse;
        // The steps run in order and stop at the first failure. In that case port_ stays at -1,
        // which the tests check before using it.
        if (descripteur_ >= 0 && ::bind(descripteur_, reinterpret_cast<sockaddr*>(&adresse), longueur) == 0 &&
            (!ecoute || ::listen(descripteur_, 4) == 0) &&
            ::getsockname(descripteur_, reinterpret_cast<sockaddr*>(&adresse), &longueur) == 0) {
            port_ = ntohs(adresse.sin_port);
        }
    }
    PortSansServeur(const PortSansServeur&) = delete;
    PortSansServeur& operator=(const PortSansServeur&) = delete;
    ~PortSansServeur()
    {
        if (descripteur_ >= 0) {
            ::close(descripteur_);
        }
    }
    int port() const { return port_; }

private:
    int descripteur_;
    int port_ = -1;
};

// A plain HTTP/1.1 peer on loopback that answers every request with the
// status line it is told to, so that the reason phrase is the test's choice.
class PairHttp11 {
public:
    // Failure to open, bind or listen returns early with port_ at -1 and no thread. The destructor
    // copes with that state.
    PairHttp11() : ecoute_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t longueur = sizeof adresse;
        if (ecoute_ < 0 || ::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), longueur) != 0 ||
            ::listen(ecoute_, 4) != 0 ||
            ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &longueur) != 0) {
            return;
        }
        port_ = ntohs(adresse.sin_port);
        // The thread starts last, once the socket listens and all the members it reads are
        // initialised.
        fil_ = std::jthread([this] { servir(); });
    }
    PairHttp11(const PairHttp11&) = delete;
    PairHttp11& operator=(const PairHttp11&) = delete;
    // The order is shutdown, join, close. Shutdown makes the blocked accept fail so that the
    // thread can end; closing before the join could let the descriptor number be reused while the
    // thread still passes it to accept.
    ~PairHttp11()
    {
        if (ecoute_ >= 0) {
            ::shutdown(ecoute_, SHUT_RDWR); // wakes the accept below
        }
        if (fil_.joinable()) {
            fil_.join();
        }
        if (ecoute_ >= 0) {
            ::close(ecoute_);
        }
    }

    int port() const { return port_; }
    // What follows "HTTP/1.1 " in the next answers.
    void repondre(std::string statut)
    {
        // The test thread writes the status while the serving thread may be reading it, hence the
        // lock on both sides. The new value applies to answers put together after this call.
        const std::lock_guard verrou(mutex_);
        statut_ = std::move(statut);
    }

private:
    // Serves one connection at a time, with one request and one answer on each.
    void servir()
    {
        for (;;) {
            const int connexion = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
            // Any failure of accept ends the loop, including the one that the destructor's
            // shutdown causes.
            if (connexion < 0) {
                return;
            }
            std::string requete;
            std::array<char, 1024> tampon{};
            // Reads up to the blank line that ends the head. The search covers everything gathered
            // so far, so a terminator split between two reads is still found. A body would not be
            // waited for, and the GET requests sent here have none.
            while (requete.find("\r\n\r\n") == std::string::npos) {
                const ssize_t lus = ::read(connexion, tampon.data(), tampon.size());
                // The client closed or the read failed. The answer is still attempted, and
                // MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE.
                if (lus <= 0) {
                    break;
                }
                requete.append(tampon.data(), static_cast<size_t>(lus));
            }
            std::string reponse;
            {
                const std::lock_guard verrou(mutex_);
                // The status goes in exactly as given: "503 " yields an empty phrase after the
                // space, and "404" not even the space. The length 2 matches "ok", and "Connection:
                // close" tells the client not to reuse a connection that is closed right after.
                reponse = fmt::format("HTTP/1.1 {}\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", statut_);
            }
            (void)::send(connexion, reponse.data(), reponse.size(), MSG_NOSIGNAL); // the client reports a short answer
            ::close(connexion);
        }
    }

    int ecoute_;
    int port_ = -1;
    std::mutex mutex_;
    std::string statut_ = "200 OK";
    // Declared last, after the mutex and the status that the thread uses.
    std::jthread fil_;
};

// nghttpd, Debian's nghttp2-server, serving a folder over TLS with the test
// CA's certificate. It speaks nothing but HTTP/2, so each of its answers
// reaches the client without a reason phrase.
class ServeurHttp2 {
public:
    // The program, or none when the package is not installed.
    static std::optional<std::filesystem::path> programme()
    {
        // PATH may be unset, which getenv reports as null; a string cannot be built from that.
        const char* path = std::getenv("PATH");
        // nghttpd lives in /usr/sbin, which an ordinary user's PATH may lack.
        std::istringstream dossiers(std::string(path != nullptr ? path : "") + ":/usr/sbin:/usr/local/sbin");
        // An empty entry would mean the current folder, so it is skipped below. With PATH unset,
        // the list starts with a colon and its first entry is such an empty one.
        for (std::string dossier; std::getline(dossiers, dossier, ':');) {
            const auto chemin = std::filesystem::path(dossier) / "nghttpd";
            if (!dossier.empty() && ::access(chemin.c_str(), X_OK) == 0) {
                return chemin;
            }
        }
        return std::nullopt;
    }

    // Returns only once the server listens or has failed to. After that either port_ is positive
    // or erreur_ says why not, and the tests look at en_marche first.
    ServeurHttp2(const std::filesystem::path& programme, const tests::CertificatsDeTest& certificats,
                 const std::filesystem::path& racine)
    {
        std::array<int, 2> tube{};
        // Close-on-exec keeps the pipe's two ends out of the server. The copies made by adddup2 do
        // not carry that flag, so the server's standard output and error stay open.
        if (::pipe2(tube.data(), O_CLOEXEC) != 0) {
            erreur_ = fmt::format("tube impossible : {}", std::strerror(errno));
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
        // Errors go into the same pipe, so whatever nghttpd says when it gives up ends in erreur_.
        posix_spawn_file_actions_adddup2(&actions, tube[1], STDERR_FILENO);
        // Port 0: the system picks a free one. "-v" makes it say "listen" once
        // the socket accepts connections.
        std::vector<std::string> arguments{programme.string(),
                                           "-v",
                                           "-a",
                                           "127.0.0.1",
                                           "-d",
                                           racine.string(),
                                           "0",
                                           certificats.cle_serveur.string(),
                                           certificats.serveur.string()};
        // These pointers lead into the strings of arguments, which must not change or go away
        // before the launch.
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // posix_spawn returns its error number instead of setting errno, so that result is what
        // strerror is given.
        const int lancement = ::posix_spawn(&pid_, programme.c_str(), &actions, nullptr, argv.data(), environ);
        // The parent's write end is closed right after this. While it stayed open, the reader
        // would never see the end of the output, even with the server gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(tube[1]);
        if (lancement != 0) {
            ::close(tube[0]);
            // The pid is not defined after a failed launch; -1 keeps the destructor from sending a
            // signal to it.
            pid_ = -1;
            erreur_ = fmt::format("{} : lancement impossible : {}", programme.string(), std::strerror(lancement));
            return;
        }
        // The future is taken before the reader starts, and the reader is the one that fulfils the
        // promise.
        auto a_l_ecoute = ecoute_.get_future();
        // From here the read end belongs to the thread, which closes it when the output ends.
        lecteur_ = std::jthread([this, sortie = tube[0]] { lire(sortie); });
        // Waits for the reader's verdict: true at the listening message, false if the output ended
        // without one.
        if (!a_l_ecoute.get()) {
            const std::lock_guard verrou(mutex_);
            erreur_ = fmt::format("nghttpd s'est arrete sans ecouter : {}", sortie_);
            return;
        }
        // The server was given port 0, so the number that the system chose has to be looked up.
        if (const auto port = port_d_ecoute()) {
            port_ = *port;
        } else {
            erreur_ = "port d'ecoute de nghttpd introuvable";
        }
    }
    ServeurHttp2(const ServeurHttp2&) = delete;
    ServeurHttp2& operator=(const ServeurHttp2&) = delete;
    ~ServeurHttp2()
    {
        // The guard matters: kill with -1 would signal every process the user may signal. Waiting
        // for the child then keeps it from remaining as a zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        // The reader then meets the end of the output and returns.
    }

    bool en_marche() const { return port_ > 0; }
    const std::string& erreur() const { return erreur_; }
    std::string url(std::string_view chemin) const { return fmt::format("https://127.0.0.1:{}{}", port_, chemin); }

private:
    // Reads everything the server prints, so that it never blocks on a full pipe.
    void lire(int sortie)
    {
        // Until the listening message the output is kept, to be searched and quoted in an error.
        // After it, the bytes are read and dropped.
        bool annonce = false;
        std::array<char, 4096> tampon{};
        for (;;) {
            const ssize_t lus = ::read(sortie, tampon.data(), tampon.size());
            if (lus <= 0) {
                break;
            }
            if (!annonce) {
                const std::lock_guard verrou(mutex_);
                sortie_.append(tampon.data(), static_cast<size_t>(lus));
                // The search runs over all the text gathered so far, because one read can stop in
                // the middle of the message.
                if (sortie_.find(": listen ") != std::string::npos) {
                    annonce = true;
                    // A promise can be fulfilled only once and would throw the second time. The
                    // flag set just above prevents that, both here and after the loop.
                    ecoute_.set_value(true);
                }
            }
        }
        ::close(sortie);
        // A server that ends without listening must still release the constructor, which is
        // blocked on the future.
        if (!annonce) {
            ecoute_.set_value(false);
        }
    }

    // The listening TCP socket among the server's descriptors.
    std::optional<int> port_d_ecoute() const
    {
        // Holds the inode numbers of the server's sockets, the key that links its descriptors to
        // the kernel's table.
        std::set<std::string> sockets;
        std::error_code ignoree; // a descriptor closed meanwhile is not the listening one
        for (const auto& entree : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid_), ignoree)) {
            const std::string cible = std::filesystem::read_symlink(entree.path(), ignoree).string();
            if (cible.starts_with("socket:[") && cible.ends_with("]")) {
                // For "socket:[12345]", 14 characters long, substr(8, 5) leaves 12345.
                sockets.insert(cible.substr(8, cible.size() - 9));
            }
        }
        // This table lists the IPv4 sockets of the whole network namespace, not just this
        // process's, so each row is matched against the inodes found above. IPv4 is enough, as the
        // server is told to bind an IPv4 loopback address.
        std::ifstream table(fmt::format("/proc/{}/net/tcp", pid_));
        std::string ligne;
        std::getline(table, ligne); // column titles
        while (std::getline(table, ligne)) {
            std::istringstream champs(ligne);
            std::string rang, locale, distante, etat, files, minuterie, relances, uid, attente, inode;
            // The fields are separated by spaces and the inode is the tenth, so the ones before it
            // are read only to reach it.
            champs >> rang >> locale >> distante >> etat >> files >> minuterie >> relances >> uid >> attente >> inode;
            // The kernel writes the state in hexadecimal, and 0A stands for LISTEN.
            constexpr std::string_view a_l_ecoute = "0A";
            if (etat == a_l_ecoute && sockets.contains(inode) && locale.find(':') != std::string::npos) {
                // The local address has the form address:port with the port in hexadecimal: 1F90
                // after the colon gives 8080.
                return std::stoi(locale.substr(locale.find(':') + 1), nullptr, 16);
            }
        }
        return std::nullopt;
    }

    pid_t pid_ = -1;
    int port_ = -1;
    std::string erreur_;
    std::mutex mutex_;
    std::string sortie_;
    std::promise<bool> ecoute_;
    // Declared last, so it is joined first, while the mutex, the text and the promise it uses
    // still exist. The destructor has already stopped the server, which ends the output and lets
    // the join finish.
    std::jthread lecteur_;
};

// Each test gets its own client and its own HTTPS server, so a connection kept by one test cannot
// serve another.
class HttpCurl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Nothing is reported here if the certificates are missing; SetUp asks for them again and
        // fails each test with the reason.
        if (const auto& certificats = tests::certificats_de_test()) {
            tests::faire_confiance_au_ca(*certificats);
        }
    }

    void SetUp() override
    {
        const auto& certificats = tests::certificats_de_test();
        ASSERT_TRUE(certificats) << certificats.error();
        serveur_ = std::make_unique<ServeurHttps>(*certificats, &HttpCurl::routes);
        ASSERT_TRUE(serveur_->en_marche());
        ASSERT_TRUE(client_);
    }

    void TearDown() override { serveur_.reset(); }

    // Static, so that the contract's bench can install the same routes on its own server. Some
    // handlers keep a reference to serveur, which must therefore outlive them.
    static void routes(httplib::Server& s, ServeurHttps& serveur)
    {
        // Finds, in this process, the client's end of the connection serving
        // the request and tells whether a program started now would inherit it.
        s.Get("/heritage", [](const httplib::Request& requete, httplib::Response& reponse) {
            std::string verdict = "introuvable";
            // Client and server live in one process, so the handler can look through the client's
            // descriptors while the request is running.
            for (const auto& entree : std::filesystem::directory_iterator("/proc/self/fd")) {
                const int fd = std::stoi(entree.path().filename().string());
                sockaddr_in adresse{};
                socklen_t taille = sizeof adresse;
                // The port that the server sees as remote is the local port of the client's
                // socket. The server's end has the server's own port as its local one and does not
                // match; descriptors that are not sockets fail getsockname and are passed over.
                if (::getsockname(fd, reinterpret_cast<sockaddr*>(&adresse), &taille) == 0 &&
                    adresse.sin_family == AF_INET && ntohs(adresse.sin_port) == requete.remote_port) {
                    verdict = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? "ferme a l'exec" : "herite";
                }
            }
            reponse.set_content(verdict, "text/plain");
        });
        // The client's port: the same one twice means the same connection.
        s.Get("/port", [](const httplib::Request& requete, httplib::Response& reponse) {
            reponse.set_content(std::to_string(requete.remote_port), "text/plain");
        });
        s.Get("/bonjour", [](const httplib::Request& requete, httplib::Response& reponse) {
            reponse.set_header("X-Essai", "valeur");
            // The token received is sent back, and is empty when there was none. This shows
            // whether a header leaked between requests and which answer belongs to which request.
            reponse.set_header("X-Autorisation-Recue", requete.get_header_value("Authorization"));
            reponse.set_content("bonjour le monde", "text/plain");
        });

        const auto echo = [](const httplib::Request& requete, httplib::Response& reponse) {
            reponse.set_header("X-Methode", requete.method);
            reponse.set_header("X-Agent-Recu", requete.get_header_value("User-Agent"));
            // A missing header gets its own marker, so that it is not confused with an empty one.
            reponse.set_header("X-Type-Recu", requete.has_header("Content-Type")
                                                  ? requete.get_header_value("Content-Type")
                                                  : "(aucun)");
            reponse.set_content(requete.body, "application/octet-stream");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Patch("/echo", echo);
        s.Delete("/echo", echo);
        s.Options("/echo", echo);

        s.Get(R"(/statut/(\d+))", [](const httplib::Request& requete, httplib::Response& reponse) {
            reponse.status = std::stoi(requete.matches[1]);
            // A 204 answer has no body by definition, so none is set.
            if (reponse.status != 204) {
                reponse.set_content(fmt::format("corps du {}", reponse.status), "text/plain");
            }
        });

        s.Get("/depart", [&serveur](const httplib::Request&, httplib::Response& reponse) {
            // The redirect carries headers and a body of its own, so a test can tell whether they
            // are kept, or wrongly mixed with those of the final answer.
            reponse.set_redirect(serveur.url("/arrivee"));
            reponse.set_header("X-Etape", "redirection");
            reponse.set_content("corps de la redirection", "text/plain");
        });
        s.Get("/arrivee", [](const httplib::Request&, httplib::Response& reponse) {
            reponse.set_header("X-Etape", "finale");
            reponse.set_content("arrivee", "text/plain");
        });
        s.Get("/boucle", [&serveur](const httplib::Request&, httplib::Response& reponse) {
            reponse.set_redirect(serveur.url("/boucle"));
        });
        // To this very server in the clear: what a tampering proxy would send.
        s.Get("/vers-le-clair", [&serveur](const httplib::Request&, httplib::Response& reponse) {
            // Cutting five characters removes "https" and leaves the rest from the colon on, so
            // the result is the same address under "http".
            reponse.set_redirect("http" + serveur.url("/bonjour").substr(5));
        });
        s.Get("/vers-un-fichier",
              [](const httplib::Request&, httplib::Response& reponse) { reponse.set_redirect("file:///etc/passwd"); });

        // Head sent, then nothing until the server stops.
        s.Get("/muet", [&serveur](const httplib::Request&, httplib::Response&) { serveur.attendre_l_arret(); });
        // One piece of body, then nothing until the server stops.
        s.Get("/goutte", [&serveur](const httplib::Request&, httplib::Response& reponse) {
            reponse.set_chunked_content_provider("application/octet-stream",
                                                 [&serveur](size_t offset, httplib::DataSink& puits) {
                                                     // The offset counts the bytes already sent. The
                                                     // first call sends the 15 bytes; the second, at
                                                     // offset 15, waits for the stop and returns false,
                                                     // which breaks the answer off instead of ending it
                                                     // properly.
                                                     if (offset == 0) {
                                                         return puits.write("premier morceau", 15);
                                                     }
                                                     serveur.attendre_l_arret();
                                                     return false;
                                                 });
        });

        s.Get("/gros", [](const httplib::Request&, httplib::Response& reponse) {
            reponse.set_content(gros_corps(), "application/octet-stream");
        });
        s.Get("/gros-par-morceaux", [](const httplib::Request&, httplib::Response& reponse) {
            reponse.set_chunked_content_provider(
                "application/octet-stream", [](size_t offset, httplib::DataSink& puits) {
                    const std::string& tout = gros_corps();
                    // Only done() writes the end of a chunked body. Without it the client would go
                    // on waiting for more.
                    if (offset >= tout.size()) {
                        puits.done();
                        return true;
                    }
                    // The body is 4,194,321 bytes: 64 pieces of 65,536 bytes, then a last one of
                    // 17 that std::min cuts to size.
                    return puits.write(tout.data() + offset, std::min<size_t>(64 * 1024, tout.size() - offset));
                });
        });
    }

    static const std::string& gros_corps()
    {
        // Built once, at first use, and kept until the program ends. The handlers and the contract
        // can hold the reference, and C++ guards the initialisation against concurrent calls.
        static const std::string corps = octets_aleatoires(4 * 1024 * 1024 + 17);
        return corps;
    }

    RequeteHttp requete(std::string_view chemin, std::string methode = "GET") const
    {
        RequeteHttp envoi;
        envoi.methode = std::move(methode);
        envoi.url = serveur_->url(chemin);
        // Each request carries the limit, so a test that would hang fails after 30 seconds
        // instead.
        envoi.delai_total = filet_de_securite;
        return envoi;
    }

    std::unique_ptr<ClientHttp> client_ = creer_client_http("9.8.7-essai");
    std::unique_ptr<ServeurHttps> serveur_;
};

// The suite's routes and large body, for the contract's bench.
struct RoutesDeLaSuite : HttpCurl {
    using HttpCurl::gros_corps;
    using HttpCurl::routes;
};

// Lets the shared HTTP contract run against the curl client, with the routes of the suite above.
class BancCurl final : public contrats::BancHttp {
public:
    BancCurl()
    {
        const auto& certificats = tests::certificats_de_test();
        if (!certificats) {
            // ASSERT macros cannot be used in a constructor, so the failure is kept as text for
            // panne(). It stays empty when the bench can be used.
            panne_ = certificats.error();
            return;
        }
        tests::faire_confiance_au_ca(*certificats);
        serveur_ = std::make_unique<ServeurHttps>(*certificats, &RoutesDeLaSuite::routes);
        if (!serveur_->en_marche()) {
            panne_ = "le serveur de test ne demarre pas";
        }
    }
    std::string panne() const override { return panne_; }
    ClientHttp& client() override { return *client_; }
    // serveur_ is null if the certificates could not be had, so panne() has to be read before an
    // address is asked for.
    std::string url(std::string_view chemin) const override { return serveur_->url(chemin); }
    const std::string& gros_corps() const override { return RoutesDeLaSuite::gros_corps(); }
    std::string systeme() const override { return "Linux"; }

private:
    std::string panne_;
    std::unique_ptr<ClientHttp> client_ = creer_client_http("9.8.7-essai");
    std::unique_ptr<ServeurHttps> serveur_;
};

using contrats::ContratHttp;
// The contract receives a function that makes a bench, not a bench, so no server starts when the
// tests are merely registered.
INSTANTIATE_TEST_SUITE_P(Curl, ContratHttp,
                         ::testing::Values(contrats::DosHttp{"curl", [] { return std::make_unique<BancCurl>(); }}),
                         contrats::nom_du_dos_http);

// The web engine starts its processes while requests run, and a restart execs
// the program: neither may inherit a connection to the service.
TEST_F(HttpCurl, ConnectionsAreNeverInheritedByStartedPrograms)
{
    const Echange echange = envoyer(*client_, requete("/heritage"));

    ASSERT_TRUE(echange.reponse) << echange.reponse.error();
    // The verdict comes from the handler, taken while the connection was in use. Had it found no
    // matching socket, the text would be "introuvable" and the test would fail too.
    EXPECT_EQ(echange.corps(), "ferme a l'exec");
}

// Whether libcurl is mapped into this process.
bool libcurl_chargee()
{
    std::ifstream cartes("/proc/self/maps");
    for (std::string ligne; std::getline(cartes, ligne);) {
        // The slash ties the match to the start of a file name, whatever folder and version suffix
        // the library has.
        if (ligne.find("/libcurl") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The program makes its client at start-up; libcurl, and the TLS stack it
// brings, wait for the first request. Checked in a new process running this
// test alone, where nothing else has made a request yet.
TEST_F(HttpCurl, LibcurlIsLoadedByTheFirstRequestNotByTheClient)
{
    constexpr const char* enfant = "QUILLMOOR_TEST_PROCESSUS_NEUF";
    // Without the marker this is the first process: it starts itself again with the marker set,
    // reports the child's result and returns. The child finds the marker and goes on to the
    // checks, so the relaunch happens only once.
    if (std::getenv(enfant) == nullptr) {
        std::string filtre = "--gtest_filter=HttpCurl.LibcurlIsLoadedByTheFirstRequestNotByTheClient";
        std::string marque = fmt::format("{}=1", enfant);
        std::vector<char*> environnement;
        // The child keeps the whole environment and gains the marker. The vector holds only
        // pointers, so marque must live until the launch.
        for (char** e = environ; *e != nullptr; ++e) {
            environnement.push_back(*e);
        }
        environnement.push_back(marque.data());
        environnement.push_back(nullptr);
        std::string soi = std::filesystem::read_symlink("/proc/self/exe").string();
        // The filter restricts the child to this one test; another one making a request first
        // would load libcurl too early.
        std::array<char*, 3> argv{soi.data(), filtre.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, soi.c_str(), nullptr, nullptr, argv.data(), environnement.data()), 0);
        int statut = 0;
        ASSERT_EQ(::waitpid(pid, &statut, 0), pid);
        // Both conditions are needed: a child killed by a signal has no exit status to compare.
        EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "le test dans un processus neuf a echoue";
        return;
    }
    // The fixture has already created client_ by now, so this also shows that making a client does
    // not load the library.
    EXPECT_FALSE(libcurl_chargee()) << "chargee avant la premiere requete";

    const Echange echange = envoyer(*client_, requete("/bonjour"));

    ASSERT_TRUE(echange.reponse) << echange.reponse.error();
    EXPECT_TRUE(libcurl_chargee());
}

// One request after another on one client: the connection serves again, and
// nothing else of a request (method, headers, body, redirection rules)
// reaches the next one.
TEST_F(HttpCurl, RequestsInTurnShareTheirConnectionAndNothingElse)
{
    struct Cas {
        std::string nom;
        RequeteHttp envoi;
        // Checks the exchange; `port` holds the client's port from the first /port.
        std::function<void(const Echange&, std::optional<std::string>& port)> verifier;
    };
    auto post = requete("/echo", "POST");
    post.corps = "premier corps";
    post.entetes = {{"Content-Type", "application/json"}, {"Authorization", "Bearer jeton-secret"}};
    auto sans_redirection = requete("/depart");
    sans_redirection.suivre_les_redirections = false;
    // The first call records the port, the second compares with it. An equal port means that the
    // client used the same connection for both.
    const auto meme_port = [](const Echange& e, std::optional<std::string>& port) {
        ASSERT_TRUE(e.reponse) << e.reponse.error();
        if (!port) {
            port = e.corps();
        }
        EXPECT_EQ(e.corps(), *port);
    };
    // The order is part of the test, since each case could inherit something from those before it.
    // The POST leaves a body, a type and a token that the later GETs must not show; the HEAD is
    // followed by a GET that must have its body; and the redirection rule set for one request must
    // not hold for the next ones.
    const std::vector<Cas> cas{
        {"a POST with a body and a token", post,
         [](const Echange& e, auto&) {
             ASSERT_TRUE(e.reponse) << e.reponse.error();
             EXPECT_THAT(valeurs(e.reponse->entetes, "X-Type-Recu"), ElementsAre("application/json"));
             EXPECT_EQ(e.corps(), "premier corps");
         }},
        {"the connection's port", requete("/port"), meme_port},
        {"the same connection again", requete("/port"), meme_port},
        {"a HEAD", requete("/bonjour", "HEAD"),
         [](const Echange& e, auto&) {
             ASSERT_TRUE(e.reponse) << e.reponse.error();
             EXPECT_EQ(e.reponse->statut, 200);
             EXPECT_EQ(e.corps(), "");
         }},
        {"a GET after them: its body, no token, no type", requete("/echo"),
         [](const Echange& e, auto&) {
             ASSERT_TRUE(e.reponse) << e.reponse.error();
             EXPECT_THAT(valeurs(e.reponse->entetes, "X-Methode"), ElementsAre("GET"));
             EXPECT_THAT(valeurs(e.reponse->entetes, "X-Type-Recu"), ElementsAre("(aucun)"));
             EXPECT_EQ(e.corps(), "");
         }},
        {"a GET with a body", requete("/bonjour"),
         [](const Echange& e, auto&) {
             ASSERT_TRUE(e.reponse) << e.reponse.error();
             EXPECT_THAT(valeurs(e.reponse->entetes, "X-Autorisation-Recue"), ElementsAre(""));
             EXPECT_EQ(e.corps(), "bonjour le monde");
         }},
        {"a redirection not to follow", sans_redirection,
         [](const Echange& e, auto&) {
             ASSERT_TRUE(e.reponse) << e.reponse.error();
             EXPECT_EQ(e.reponse->statut, 302);
         }},
        {"a redirection to the clear, refused as ever", requete("/vers-le-clair"),
         [](const Echange& e, auto&) {
             ASSERT_FALSE(e.reponse);
             EXPECT_THAT(e.reponse.error(), StartsWith("protocole refuse : "));
         }},
        {"a redirection followed", requete("/depart"),
         [](const Echange& e, auto&) {
             ASSERT_TRUE(e.reponse) << e.reponse.error();
             EXPECT_EQ(e.corps(), "arrivee");
         }},
    };
    // Lives outside the loop, so that the port from one case reaches the next.
    std::optional<std::string> port;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        c.verifier(envoyer(*client_, c.envoi), port);
    }
}

// A server that sends more than the length it announced leaves bytes on the
// connection once the answer is whole: the next request must not read them as
// the start of its own answer.
TEST_F(HttpCurl, BytesLeftBehindAnAnswerNeverReachTheNextOne)
{
    // The two promises fix the order: the client reads its whole answer, then the server writes
    // the surplus, then the next request goes out. They are declared before the server whose
    // handlers use them, and so outlive it.
    std::promise<void> reponse_lue;
    std::promise<void> surplus_envoye;
    auto lue = reponse_lue.get_future().share();
    const auto& certificats = tests::certificats_de_test();
    ASSERT_TRUE(certificats) << certificats.error();
    ServeurHttps serveur(*certificats, [&](httplib::Server& s, ServeurHttps&) {
        s.Get("/bavard", [&](const httplib::Request&, httplib::Response& reponse) {
            // The length announced is 5, exactly "cinq.", so the client considers the answer
            // complete before the extra bytes are written.
            reponse.set_content_provider(5, "text/plain", [&](size_t, size_t, httplib::DataSink& puits) {
                const bool ecrit = puits.write("cinq.", 5);
                // Writing the surplus earlier could let it arrive along with the answer, and not
                // on an idle connection.
                if (lue.wait_for(filet_de_securite) == std::future_status::ready) {
                    (void)puits.write("de trop", 7);
                }
                // Set even when the wait ran out, so the test thread is released either way.
                surplus_envoye.set_value();
                return ecrit;
            });
        });
        s.Get("/bonjour", [](const httplib::Request&, httplib::Response& reponse) {
            reponse.set_content("bonjour le monde", "text/plain");
        });
    });
    ASSERT_TRUE(serveur.en_marche());
    RequeteHttp envoi;
    envoi.url = serveur.url("/bavard");
    envoi.delai_total = filet_de_securite;

    const Echange bavard = envoyer(*client_, envoi);
    reponse_lue.set_value();
    ASSERT_EQ(surplus_envoye.get_future().wait_for(filet_de_securite), std::future_status::ready);
    // The same server is asked again, which makes the connection holding the surplus the natural
    // one to reuse. If it were reused as it is, "de trop" would stand where the status line
    // belongs.
    envoi.url = serveur.url("/bonjour");
    const Echange suivant = envoyer(*client_, envoi);

    ASSERT_TRUE(bavard.reponse) << bavard.reponse.error();
    EXPECT_EQ(bavard.corps(), "cinq.");
    ASSERT_TRUE(suivant.reponse) << suivant.reponse.error();
    EXPECT_EQ(suivant.corps(), "bonjour le monde");
}

// Requests in flight together on one client each get their own answer.
TEST_F(HttpCurl, ConcurrentRequestsEachGetTheirOwnAnswer)
{
    constexpr int fils = 8;
    constexpr int tours = 6;
    // Each thread writes only to its own inner vector and the outer one never changes size, so no
    // lock is needed.
    std::vector<std::vector<std::string>> recus(fils);
    {
        // The block joins all the threads at its closing brace, before the results are read.
        std::vector<std::jthread> envoyeurs;
        for (int f = 0; f < fils; ++f) {
            envoyeurs.emplace_back([&, f] {
                for (int t = 0; t < tours; ++t) {
                    auto get = requete("/bonjour");
                    // The token is different for each of the 48 requests and comes back in the
                    // answer, so two swapped answers would be noticed.
                    get.entetes = {{"Authorization", fmt::format("Bearer {}-{}", f, t)}};
                    const Echange e = envoyer(*client_, get);
                    // A failed request stores its error text in place of the answer, and the
                    // comparison below then shows it.
                    recus[f].push_back(e.reponse
                                           ? valeurs(e.reponse->entetes, "X-Autorisation-Recue").at(0) + " " + e.corps()
                                           : e.reponse.error());
                }
            });
        }
    }
    for (int f = 0; f < fils; ++f) {
        for (int t = 0; t < tours; ++t) {
            EXPECT_EQ(recus[f].at(t), fmt::format("Bearer {}-{} bonjour le monde", f, t));
        }
    }
}

// The sockets of this process that a program started now would inherit.
std::set<std::string> sockets_heritables()
{
    // Sockets are identified by the link text, which holds the inode, because descriptor numbers
    // are reused. A std::set also keeps them sorted, as set_difference requires.
    std::set<std::string> heritables;
    std::error_code ignoree;
    for (const auto& entree : std::filesystem::directory_iterator("/proc/self/fd", ignoree)) {
        const std::string cible = std::filesystem::read_symlink(entree.path(), ignoree).string();
        const int fd = std::atoi(entree.path().filename().c_str());
        // Descriptors 0 to 2 are meant to be inherited and may be sockets when a test runner
        // provides them, so they are left out.
        if (cible.starts_with("socket:") && fd > 2 && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) {
            heritables.insert(cible);
        }
    }
    return heritables;
}

// What the client keeps between requests (its connections and whatever its
// handles hold) is never inherited by a program started later: a restart
// would otherwise pile such descriptors up.
TEST_F(HttpCurl, WhatTheClientKeepsIsNeverInheritedByStartedPrograms)
{
    // Taken before the client exists, with the fixture's own server already running, so that
    // server's sockets are in both lists and cancel out.
    const auto avant = sockets_heritables();
    // A client of its own, which outlives the inner server: what it still holds after the request
    // is what gets examined.
    const auto client = creer_client_http("9.8.7-essai");
    {
        const auto& certificats = tests::certificats_de_test();
        ASSERT_TRUE(certificats) << certificats.error();
        ServeurHttps serveur(*certificats, [](httplib::Server& s, ServeurHttps&) {
            s.Get("/bonjour", [](const httplib::Request&, httplib::Response& reponse) {
                reponse.set_content("bonjour le monde", "text/plain");
            });
        });
        ASSERT_TRUE(serveur.en_marche());
        RequeteHttp envoi;
        envoi.url = serveur.url("/bonjour");
        envoi.delai_total = filet_de_securite;
        const Echange echange = envoyer(*client, envoi);
        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
    } // the server's own sockets go with it

    // The client must still be alive at this point, since its destruction would close the very
    // descriptors being looked for.
    std::vector<std::string> nouveaux;
    std::ranges::set_difference(sockets_heritables(), avant, std::back_inserter(nouveaux));
    EXPECT_THAT(nouveaux, IsEmpty());
}

// Failed requests are reported as code and phrase ("503 Service Unavailable");
// HTTP/2 carries no phrase, so the client gives the standard one.
TEST_F(HttpCurl, Http2AnswersGetTheStandardReasonPhrase)
{
    const auto programme = ServeurHttp2::programme();
    if (!programme) {
        // The package is optional, so its absence skips the test and does not fail it.
        GTEST_SKIP() << "nghttpd absent : installer le paquet Debian nghttp2-server";
    }
    const auto racine = tests::dossier_temporaire();
    ASSERT_TRUE(racine) << racine.error();
    // The folder gives the 301 case something to redirect to, and the file serves the 200 and 304
    // cases.
    std::filesystem::create_directory(*racine / "dossier");
    std::ofstream(*racine / "present.txt") << "present";
    const ServeurHttp2 serveur(*programme, *tests::certificats_de_test(), *racine);
    ASSERT_TRUE(serveur.en_marche()) << serveur.erreur();

    struct Cas {
        std::string nom;
        std::string chemin;
        Entetes entetes;
        long statut;
        std::string raison;
    };
    // The date in the third case lies far in the future, so the file counts as unchanged since
    // then and the server answers 304.
    const std::vector<Cas> cas{
        {"missing file", "/absent", {}, 404, "Not Found"},
        {"folder without its slash", "/dossier", {}, 301, "Moved Permanently"},
        {"unchanged file",
         "/present.txt",
         {{"If-Modified-Since", "Sun, 01 Jan 2090 00:00:00 GMT"}},
         304,
         "Not Modified"},
        {"file", "/present.txt", {}, 200, "OK"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        RequeteHttp envoi;
        envoi.url = serveur.url(c.chemin);
        envoi.entetes = c.entetes;
        // The 301 itself is under test; following it would replace its phrase with that of the
        // next answer.
        envoi.suivre_les_redirections = false;
        envoi.delai_total = filet_de_securite;
        // Stays empty if the head callback is never called, which is different from a call with an
        // empty phrase.
        std::optional<std::string> raison_de_l_entete;
        envoi.a_l_entete = [&](const ReponseHttp& tete) { raison_de_l_entete = tete.raison; };

        const Echange echange = envoyer(*client_, envoi);

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, c.statut);
        EXPECT_EQ(echange.reponse->raison, c.raison);
        // The head handed over before any body says the same.
        EXPECT_EQ(raison_de_l_entete, std::optional(c.raison));
    }
}

// HTTP/1.1 carries its own phrase, kept as the server wrote it; only a
// missing one is filled in.
TEST_F(HttpCurl, Http11KeepsTheServersOwnReasonPhrase)
{
    PairHttp11 pair;
    ASSERT_GT(pair.port(), 0);
    struct Cas {
        std::string ligne; // after "HTTP/1.1 "
        long statut;
        std::string raison;
    };
    // "503 " and "404" both lack a phrase, one with the trailing space and one without, and get
    // the standard one. A phrase that is present is kept even when it is not the usual one, as
    // with "200 Tres bien".
    const std::vector<Cas> cas{
        {"503 Tout est en panne", 503, "Tout est en panne"},
        {"200 Tres bien", 200, "Tres bien"},
        {"503 ", 503, "Service Unavailable"},
        {"404", 404, "Not Found"},
        {"599 ", 599, ""}, // no standard phrase to give
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.ligne);
        pair.repondre(c.ligne);
        RequeteHttp envoi;
        // A plain http address is accepted when asked for directly. It is as the target of a
        // redirection from https that it gets refused.
        envoi.url = fmt::format("http://127.0.0.1:{}/", pair.port());
        envoi.delai_total = filet_de_securite;
        // The starting text reveals a callback that was never called; an empty string would not,
        // as the 599 case expects one.
        std::string raison_de_l_entete = "(pas appelee)";
        envoi.a_l_entete = [&](const ReponseHttp& tete) { raison_de_l_entete = tete.raison; };

        const Echange echange = envoyer(*client_, envoi);

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, c.statut);
        EXPECT_EQ(echange.reponse->raison, c.raison);
        EXPECT_EQ(raison_de_l_entete, c.raison);
        EXPECT_EQ(echange.corps(), "ok");
    }
}

TEST_F(HttpCurl, TheFinalHeadIsHandedOverBeforeTheFirstPieceOfBody)
{
    struct Cas {
        std::string chemin;
        int appels;
        long statut;
        std::vector<std::string> etape; // X-Etape of the head handed over
        std::vector<std::string> longueur;
    };
    // The lengths are those of the bodies sent: 16 for "bonjour le monde", 7 for "arrivee" and 12
    // for "corps du 404". In the /depart case one call is expected, for the final head, so the
    // redirect's own head is not handed over.
    const std::vector<Cas> cas{
        {"/bonjour", 1, 200, {}, {"16"}},
        {"/depart", 1, 200, {"finale"}, {"7"}},
        {"/statut/404", 1, 404, {}, {"12"}},
        // No body: the head still arrives, and is an answer.
        {"/statut/204", 1, 204, {}, {"0"}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemin);
        auto get = requete(c.chemin);
        int appels = 0;
        ReponseHttp tete;
        get.a_l_entete = [&](const ReponseHttp& recue) {
            ++appels;
            tete = recue;
        };
        // Records how many heads had arrived when the body began. It stays at -1 if no body comes,
        // as with the 204.
        int appels_au_premier_morceau = -1;

        const Echange echange = envoyer(*client_, get, nullptr, [&] { appels_au_premier_morceau = appels; });

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(appels, c.appels);
        if (c.appels > 0) {
            EXPECT_TRUE(appels_au_premier_morceau == 1 || echange.morceaux.empty()) << "the head comes first";
            EXPECT_EQ(tete.statut, c.statut);
            EXPECT_EQ(valeurs(tete.entetes, "X-Etape"), c.etape);
            EXPECT_EQ(valeurs(tete.entetes, "Content-Length"), c.longueur);
        }
    }
}

TEST_F(HttpCurl, RedirectionKeepsOnlyTheFinalResponse)
{
    struct Cas {
        bool suivre;
        long statut;
        std::string chemin_final;
        std::string etape;
        bool avec_location;
        std::string corps;
    };
    // The same address with the rule on and off. Followed, nothing of the first answer may remain,
    // neither its headers nor its body; not followed, the first answer is complete in itself.
    const std::vector<Cas> cas{
        {true, 200, "/arrivee", "finale", false, "arrivee"},
        {false, 302, "/depart", "redirection", true, "corps de la redirection"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.suivre ? "followed" : "not followed");
        auto depart = requete("/depart");
        depart.suivre_les_redirections = c.suivre;

        const Echange echange = envoyer(*client_, depart);

        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, c.statut);
        EXPECT_EQ(echange.reponse->url_finale, serveur_->url(c.chemin_final));
        EXPECT_THAT(valeurs(echange.reponse->entetes, "X-Etape"), ElementsAre(c.etape));
        // The final answer has no Location of its own, so one found there would have been carried
        // over from the redirect.
        EXPECT_EQ(valeurs(echange.reponse->entetes, "Location").size(), c.avec_location ? 1U : 0U);
        EXPECT_EQ(echange.corps(), c.corps);
    }
}

TEST_F(HttpCurl, FailuresCarryAClearText)
{
    // A second, separate set of certificates: its CA is a valid file, but it did not sign the
    // server's certificate.
    const auto& autre_dossier = tests::dossier_temporaire();
    ASSERT_TRUE(autre_dossier) << autre_dossier.error();
    const auto autre_ca = tests::generer_certificats_de_test(*autre_dossier);
    ASSERT_TRUE(autre_ca) << autre_ca.error();
    // Kept until the end of the test, so the port stays reserved and the refusal is certain.
    const PortSansServeur port_ferme(false);
    ASSERT_GT(port_ferme.port(), 0);
    const std::string ca_de_test = tests::certificats_de_test()->ca.string();

    // Our words first, then curl's own (its detail included) or the culprit.
    struct Cas {
        std::string nom;
        // No value removes the variable for the case, while an empty string sets it to empty; both
        // must lead to the system store.
        std::optional<std::string> ssl_cert_file;
        std::string methode;
        std::string url;
        Entetes entetes;
        std::string debut;
        std::string precision;
    };
    const std::string bonjour = serveur_->url("/bonjour");
    // The first four cases change only the trust file and keep a good address. The others name the
    // right CA, so the certificate cannot be what fails, and change the address, the method or a
    // header. Port 99999 is above the highest possible, 65535, which makes that address malformed.
    const std::vector<Cas> cas{
        {"test CA unknown to the system store",
         std::nullopt,
         "GET",
         bonjour,
         {},
         "certificat refuse : ",
         "unable to get local issuer certificate"},
        {"empty SSL_CERT_FILE means the system store",
         "",
         "GET",
         bonjour,
         {},
         "certificat refuse : ",
         "unable to get local issuer certificate"},
        {"SSL_CERT_FILE names another CA",
         autre_ca->ca.string(),
         "GET",
         bonjour,
         {},
         "certificat refuse : ",
         "unable to get local issuer certificate"},
        {"SSL_CERT_FILE names no file",
         (*autre_dossier / "absent.pem").string(),
         "GET",
         bonjour,
         {},
         "certificats de confiance illisibles : ",
         "absent.pem"},
        {"redirection loop", ca_de_test, "GET", serveur_->url("/boucle"), {}, "trop de redirections : ", "(10)"},
        {"redirection to file:",
         ca_de_test,
         "GET",
         serveur_->url("/vers-un-fichier"),
         {},
         "protocole refuse : ",
         "\"file\""},
        {"redirection from https to http",
         ca_de_test,
         "GET",
         serveur_->url("/vers-le-clair"),
         {},
         "protocole refuse : ",
         "\"http\""},
        {"file: address", ca_de_test, "GET", "file:///etc/passwd", {}, "protocole refuse : ", "\"file\""},
        {"malformed address",
         ca_de_test,
         "GET",
         "https://127.0.0.1:99999/",
         {},
         "adresse invalide : ",
         "bad/illegal format"},
        {"nobody listening",
         ca_de_test,
         "GET",
         fmt::format("https://127.0.0.1:{}/", port_ferme.port()),
         {},
         "connexion impossible : ",
         fmt::format("port {}", port_ferme.port())},
        {"unknown method", ca_de_test, "TRACE", serveur_->url("/echo"), {}, "methode non prise en charge : ", "TRACE"},
        {"line break in a header value",
         ca_de_test,
         "GET",
         serveur_->url("/echo"),
         {{"X-Jeton", "secret\r\nX-Injecte: 1"}},
         "entete invalide : ",
         "X-Jeton"},
        {"malformed header name",
         ca_de_test,
         "GET",
         serveur_->url("/echo"),
         {{"X Jeton", "secret"}},
         "entete invalide : ",
         "X Jeton"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Set for one case and put back at the end of its turn. All the cases use one client, so
        // it must read the variable again for later requests and not just when it is made.
        const VariableTemporaire ssl_cert_file("SSL_CERT_FILE", c.ssl_cert_file);
        RequeteHttp envoi;
        envoi.methode = c.methode;
        envoi.url = c.url;
        envoi.entetes = c.entetes;
        envoi.delai_total = filet_de_securite;

        const Echange echange = envoyer(*client_, envoi);

        ASSERT_FALSE(echange.reponse);
        EXPECT_THAT(echange.reponse.error(), StartsWith(c.debut));
        EXPECT_THAT(echange.reponse.error(), HasSubstr(c.precision));
        // Header values may be tokens: never repeated in an error.
        EXPECT_THAT(echange.reponse.error(), Not(HasSubstr("secret")));
        // A refused request must hand over no body at all, not even that of a redirection met on
        // the way.
        EXPECT_THAT(echange.morceaux, IsEmpty());
    }
}

TEST_F(HttpCurl, StallingPeersEndInATimeOut)
{
    const PortSansServeur port_muet(true);
    ASSERT_GT(port_muet.port(), 0);
    struct Cas {
        std::string nom;
        std::string url;
        std::chrono::milliseconds delai_de_connexion;
        std::chrono::milliseconds delai_total;
        std::string debut_attendu;
        size_t morceaux;
    };
    using std::chrono::milliseconds;
    // In each case one limit is short and the other much longer, so the error text shows which one
    // ended the request. The first has 200 ms to connect against 30 s in total, which also shows
    // that the TLS handshake counts as connecting; the other two have 10 s to connect against 300
    // ms in total.
    const std::vector<Cas> cas{
        {"TLS handshake never answered", fmt::format("https://127.0.0.1:{}/", port_muet.port()), milliseconds(200),
         filet_de_securite, "delai de connexion depasse : ", 0},
        {"response never sent", serveur_->url("/muet"), milliseconds(10'000), milliseconds(300),
         "delai total depasse : ", 0},
        {"body stops half-way", serveur_->url("/goutte"), milliseconds(10'000), milliseconds(300),
         "delai total depasse : ", 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        RequeteHttp envoi;
        envoi.url = c.url;
        envoi.delai_de_connexion = c.delai_de_connexion;
        envoi.delai_total = c.delai_total;

        const Echange echange = envoyer(*client_, envoi);

        ASSERT_FALSE(echange.reponse);
        EXPECT_THAT(echange.reponse.error(), StartsWith(c.debut_attendu));
        // A piece received before the limit stays with the caller even though the request fails:
        // one for /goutte, none for the others.
        EXPECT_EQ(echange.morceaux.size(), c.morceaux);
    }
}

TEST_F(HttpCurl, CancellationFromAnotherThreadEndsTheRequest)
{
    struct Cas {
        std::string nom;
        bool annulee_d_avance;
        size_t morceaux;
    };
    // A request cancelled in advance must deliver nothing, while the other is given up after its
    // first piece, when no more data is coming that could wake the client.
    const std::vector<Cas> cas{
        {"set before sending", true, 0},
        {"set while the body is stalled", false, 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        std::atomic<bool> annulation{c.annulee_d_avance};
        // Declared before the promise so that, should the first piece never
        // come, the broken promise releases the thread before it is joined.
        std::jthread annuleur;
        std::promise<void> premier_morceau;
        annuleur = std::jthread([&annulation, recu = premier_morceau.get_future()] {
            // When the flag is already set the thread ends at once, as no first piece will come to
            // fulfil the promise.
            if (!annulation) {
                recu.wait();
                annulation = true;
            }
        });

        // The callback fulfils the promise once, because /goutte sends a single piece. The other
        // thread then sets the flag while this one is still inside envoyer.
        const Echange echange =
            envoyer(*client_, requete("/goutte"), &annulation, [&] { premier_morceau.set_value(); });

        ASSERT_FALSE(echange.reponse);
        EXPECT_EQ(echange.reponse.error(), "requete annulee");
        // Cancelling does not take back what was already handed over, so the piece received before
        // it still counts.
        EXPECT_EQ(echange.morceaux.size(), c.morceaux);
    }
}

} // namespace
} // namespace quillmoor::plateforme

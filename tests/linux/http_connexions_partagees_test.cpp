// The HTTP client's connections when requests are in flight together, against
// an HTTP/2 service of Node's own (tests/linux/service_h2.cjs) that counts the
// connections it is given.

#include "linux/serveur_https.hpp"
#include "memoire/echange_http.hpp"
#include "plateforme/linux/http_curl.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

extern char** environ;

namespace quillmoor::plateforme {
namespace {

using memoire::Echange;
using memoire::envoyer;

// A safety net only: a request the service never lets go fails instead of hanging.
constexpr std::chrono::seconds filet_de_securite{30};

// The Node service, stopped with the test.
class ServiceH2 {
public:
    explicit ServiceH2(const tests::CertificatsDeTest& certificats)
    {
        const std::string script =
            (std::filesystem::path(QUILLMOOR_FIXTURES).parent_path() / "linux" / "service_h2.cjs").string();
        std::array<int, 2> tube{-1, -1};
        if (::pipe2(tube.data(), O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> arguments{"node", script, certificats.serveur.string(),
                                           certificats.cle_serveur.string()};
        std::vector<char*> argv;
        for (auto& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(tube[1]);
        // "port N\n", or nothing when the service could not start.
        std::string ligne;
        char c = 0;
        while (pid_ > 0 && ligne.size() < 64 && ::read(tube[0], &c, 1) == 1 && c != '\n') {
            ligne += c;
        }
        ::close(tube[0]);
        if (ligne.starts_with("port ")) {
            port_ = std::atoi(ligne.c_str() + 5);
        }
    }
    ServiceH2(const ServiceH2&) = delete;
    ServiceH2& operator=(const ServiceH2&) = delete;
    ~ServiceH2()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    [[nodiscard]] bool en_marche() const { return port_ > 0; }
    [[nodiscard]] std::string url(std::string_view chemin) const
    {
        return fmt::format("https://127.0.0.1:{}{}", port_, chemin);
    }

private:
    pid_t pid_ = -1;
    int port_ = -1;
};

class HttpCurlConnexions : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto& certificats = tests::certificats_de_test();
        ASSERT_TRUE(certificats) << certificats.error();
        tests::faire_confiance_au_ca(*certificats);
        service_ = std::make_unique<ServiceH2>(*certificats);
        ASSERT_TRUE(service_->en_marche()) << "the Node HTTP/2 service did not start";
    }

    RequeteHttp requete(std::string_view chemin) const
    {
        RequeteHttp envoi;
        envoi.url = service_->url(chemin);
        envoi.delai_total = filet_de_securite;
        return envoi;
    }

    // The connections the service was given so far, asked on the client's own.
    std::string connexions()
    {
        const Echange echange = envoyer(*client_, requete("/connexions"));
        return echange.reponse ? echange.corps() : echange.reponse.error();
    }

    std::unique_ptr<ClientHttp> client_ = creer_client_http("9.8.7-essai");
    std::unique_ptr<ServiceH2> service_;
};

// The service answers none of them before all are in flight: they can only
// succeed together, and over one connection each request after them reuses.
TEST_F(HttpCurlConnexions, RequestsInFlightTogetherShareOneConnectionThatLaterOnesReuse)
{
    static constexpr int ensemble = 6;
    std::vector<std::future<Echange>> envois;
    for (int i = 0; i < ensemble; ++i) {
        envois.push_back(std::async(
            std::launch::async, [this] { return envoyer(*client_, requete(fmt::format("/ensemble/{}", ensemble))); }));
    }
    for (auto& envoi : envois) {
        const Echange echange = envoi.get();
        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
        EXPECT_EQ(echange.reponse->statut, 200);
        EXPECT_EQ(echange.corps(), fmt::format(R"({{"ensemble":{}}})", ensemble));
    }
    for (int i = 0; i < 3; ++i) {
        const Echange echange = envoyer(*client_, requete("/ensemble/1"));
        ASSERT_TRUE(echange.reponse) << echange.reponse.error();
    }
    EXPECT_EQ(connexions(), "1");
}

// One request given up while another shares its connection: the other gets its
// answer, the first its error, and the connection still serves.
TEST_F(HttpCurlConnexions, CancellingOneRequestLeavesTheOthersOnItsConnection)
{
    std::atomic<bool> annulation{false};
    auto abandonnee = std::async(std::launch::async,
                                 [this, &annulation] { return envoyer(*client_, requete("/jamais"), &annulation); });
    // Answered once the first is in flight too.
    const Echange servie = envoyer(*client_, requete("/ensemble/2"));
    ASSERT_TRUE(servie.reponse) << servie.reponse.error();
    EXPECT_EQ(servie.reponse->statut, 200);

    annulation = true;
    const Echange echange = abandonnee.get();
    ASSERT_FALSE(echange.reponse);
    EXPECT_EQ(echange.reponse.error(), "requete annulee");
    EXPECT_EQ(connexions(), "1");
}

// A server that sends a whole second answer behind its first leaves it on the
// idle connection; a request made while another one runs must not take that
// answer for its own, nor one made after.
TEST(HttpCurlConnexionsDouteuses, BytesLeftOnAnIdleConnectionNeverReachARequestMadeWhileAnotherRuns)
{
    const auto& certificats = tests::certificats_de_test();
    ASSERT_TRUE(certificats) << certificats.error();
    tests::faire_confiance_au_ca(*certificats);
    std::promise<void> reponse_lue;
    std::promise<void> surplus_envoye;
    auto lue = reponse_lue.get_future().share();
    tests::ServeurHttps bavard(*certificats, [&](httplib::Server& s, tests::ServeurHttps&) {
        s.Get("/bavard", [&](const httplib::Request&, httplib::Response& reponse) {
            reponse.set_content_provider(5, "text/plain", [&](size_t, size_t, httplib::DataSink& puits) {
                const bool ecrit = puits.write("cinq.", 5);
                if (lue.wait_for(filet_de_securite) == std::future_status::ready) {
                    const std::string_view faux = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfaux.";
                    (void)puits.write(faux.data(), faux.size());
                }
                surplus_envoye.set_value();
                return ecrit;
            });
        });
        s.Get("/bonjour", [](const httplib::Request&, httplib::Response& reponse) {
            reponse.set_content("bonjour le monde", "text/plain");
        });
    });
    std::promise<void> arrivee;
    std::promise<void> relache;
    auto relachee = relache.get_future().share();
    tests::ServeurHttps lent(*certificats, [&](httplib::Server& s, tests::ServeurHttps&) {
        s.Get("/tient", [&](const httplib::Request&, httplib::Response& reponse) {
            arrivee.set_value();
            (void)relachee.wait_for(filet_de_securite);
            reponse.set_content("tenue", "text/plain");
        });
    });
    ASSERT_TRUE(bavard.en_marche());
    ASSERT_TRUE(lent.en_marche());
    const auto client = creer_client_http("9.8.7-essai");
    const auto requete = [](std::string url) {
        RequeteHttp envoi;
        envoi.url = std::move(url);
        envoi.delai_total = filet_de_securite;
        return envoi;
    };

    const Echange premiere = envoyer(*client, requete(bavard.url("/bavard")));
    auto tenue = std::async(std::launch::async, [&] { return envoyer(*client, requete(lent.url("/tient"))); });
    ASSERT_EQ(arrivee.get_future().wait_for(filet_de_securite), std::future_status::ready);
    reponse_lue.set_value();
    ASSERT_EQ(surplus_envoye.get_future().wait_for(filet_de_securite), std::future_status::ready);
    const Echange pendant = envoyer(*client, requete(bavard.url("/bonjour")));
    relache.set_value();
    const Echange longue = tenue.get();
    const Echange apres = envoyer(*client, requete(bavard.url("/bonjour")));

    ASSERT_TRUE(premiere.reponse) << premiere.reponse.error();
    EXPECT_EQ(premiere.corps(), "cinq.");
    ASSERT_TRUE(longue.reponse) << longue.reponse.error();
    EXPECT_EQ(longue.corps(), "tenue");
    for (const Echange* e : {&pendant, &apres}) {
        ASSERT_TRUE(e->reponse) << e->reponse.error();
        EXPECT_EQ(e->corps(), "bonjour le monde");
    }
}

} // namespace
} // namespace quillmoor::plateforme

// Where the GTK back end's views may go, against a real web process and a
// local server standing for the payment origin: its page fills a frame inside
// the application's page, but a script that sends the whole window there is
// stopped before its server hears of it.
#include "coquille/configuration.hpp"
#include "coquille/navigation.hpp"
#include "plateforme/linux/application_gtk.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;

// The payment origin's server: it answers every page and remembers the paths asked for.
class ServeurDesPaiements {
public:
    ServeurDesPaiements()
    {
        serveur_.Get(".*", [this](const httplib::Request& requete, httplib::Response& reponse) {
            {
                std::scoped_lock v(verrou_);
                chemins_.push_back(requete.path);
            }
            reponse.set_content("<!doctype html><title>paiement</title><p>paiement</p>", "text/html");
        });
        // One request per connection: stopping never waits on a kept-alive one.
        serveur_.set_keep_alive_max_count(1);
        port_ = serveur_.bind_to_any_port("127.0.0.1");
        // Bound and listening already: connections wait in the queue until the loop runs.
        fil_ = std::thread([this] { serveur_.listen_after_bind(); });
    }
    ServeurDesPaiements(const ServeurDesPaiements&) = delete;
    ServeurDesPaiements& operator=(const ServeurDesPaiements&) = delete;
    ~ServeurDesPaiements()
    {
        serveur_.stop();
        fil_.join();
    }

    [[nodiscard]] std::string origine() const { return fmt::format("http://127.0.0.1:{}", port_); }
    [[nodiscard]] std::vector<std::string> chemins() const
    {
        std::scoped_lock v(verrou_);
        return chemins_;
    }

private:
    httplib::Server serveur_;
    int port_ = -1;
    mutable std::mutex verrou_;
    std::vector<std::string> chemins_;
    std::thread fil_;
};

TEST(NavigationSousWebKit, LOrigineDesPaiementsNePrendPasLaFenetre)
{
    ServeurDesPaiements paiements;
    coquille::Configuration configuration;
    configuration.origine = "https://brenvik.fr";
    configuration.domaine = "brenvik.fr";
    configuration.origine_des_paiements = paiements.origine();

    auto application = plateforme::systeme::creer_application_gtk(
        plateforme::ReglagesDesFacilites{
            .nom_du_produit = "Navigation",
            .identifiant = "fr.brenvik.navigation",
            .nom_au_demarrage = "Navigation",
            .fenetre_principale = {.label = "main",
                                   .contenu = "index.html",
                                   .titre = "Navigation",
                                   .largeur = 400,
                                   .hauteur = 300,
                                   .largeur_min = 400,
                                   .hauteur_min = 300},
        },
        {});
    // The frame's page loads, then the page's script sends the window itself there.
    const std::string page = fmt::format(
        R"(<!doctype html><title>page</title><iframe id="cadre" src="{0}/cadre"></iframe>)"
        R"(<script>document.getElementById('cadre').onload = () => {{ location.href = '{0}/principal'; }};</script>)",
        paiements.origine());
    const std::string cible = paiements.origine() + "/principal";
    std::vector<std::string> demandes;
    bool delai_depasse = false;
    plateforme::Crochets crochets;
    crochets.servir = [&](std::string_view chemin) -> std::optional<plateforme::PageServie> {
        return plateforme::PageServie{.cle = std::string(chemin), .type_mime = "text/html", .corps = &page};
    };
    crochets.navigation = [&](std::string_view, const plateforme::DemandeDeNavigation& demande) {
        demandes.push_back(fmt::format("{} {}", demande.cadre_principal ? "fenetre" : "vue", demande.url));
        // Whether it was stopped or committed, the window's own frame is now told about it.
        if (demande.cadre_principal && demande.url == cible) {
            application->apres(0ms, [&] { application->sortir(0); });
        }
        return coquille::decider_la_navigation(configuration, demande, application->adresse_des_pages()) ==
               coquille::SuiteDeNavigation::charger;
    };
    crochets.installation = [&]() -> Resultat<void> {
        application->apres(20s, [&] {
            delai_depasse = true;
            application->sortir(0);
        });
        return {};
    };
    std::string programme = "quillmoor-navigation";
    std::vector<char*> argv{programme.data(), nullptr};
    const auto statut = application->executer(1, argv.data(), std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_FALSE(delai_depasse) << fmt::format("{}", fmt::join(demandes, " ; "));
    const auto chemins = paiements.chemins();
    EXPECT_EQ(chemins, std::vector<std::string>{"/cadre"}) << fmt::format("{}", fmt::join(demandes, " ; "));
}

} // namespace
} // namespace quillmoor

// Start-up's wiring, whole, over the in-memory platform: what the program
// composes (configuration, pages, bridge, hooks) is what a window gets.
#include "aides_paquet.hpp"
#include "coquille/configuration.hpp"
#include "coquille/demarrage.hpp"
#include "coquille/liens.hpp"
#include "memoire/bureau_memoire.hpp"
#include "memoire/contrat_des_fenetres.hpp"
#include "memoire/discord_memoire.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/environnement.hpp"
#include "memoire/maj_memoire.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

using namespace quillmoor::coquille;

class Demarrage : public ::testing::Test {
protected:
    Demarrage()
    {
        env.fixer("APPDATA", (dossier.chemin() / "itinerant").string());
        env.fixer(memoire::variable_du_dossier_local, (dossier.chemin() / "local").string());
        // Nothing of this run may reach out: no update check, no stored bundle.
        env.fixer("QUILLMOOR_SANS_MAJ_AU_LANCEMENT", "1");
        env.fixer("QUILLMOOR_SANS_INTERFACE_TELECHARGEE", "1");
    }

    plateforme::Facilites facilites()
    {
        plateforme::Facilites f;
        auto a = std::make_unique<memoire::CoquilleMemoire>();
        application = a.get();
        f.application = std::move(a);
        f.http = std::make_unique<memoire::ClientHttpMemoire>();
        f.ouvreur = std::make_unique<memoire::OuvreurMemoire>();
        f.discord = std::make_unique<memoire::ClientDiscordMemoire>();
        f.coffre = std::make_unique<memoire::CoffreMemoire>();
        auto n = std::make_unique<memoire::NotificationsMemoire>();
        notifications = n.get();
        f.notifications = std::move(n);
        f.demarrage = std::make_unique<memoire::DemarrageMemoire>();
        auto p = std::make_unique<memoire::PlateauMemoire>();
        plateau = p.get();
        f.plateau = std::move(p);
        f.installateur = std::make_unique<memoire::InstallateurMemoire>();
        if (preparer) {
            preparer(*application);
        }
        return f;
    }

    int lancer()
    {
        std::string programme = "quillmoor";
        std::vector<char*> argv{programme.data()};
        const std::string archive = essais::paquet(essais::entrees_minimales());
        const auto octets = std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
        return demarrer(1, argv.data(), octets, [this](const plateforme::ReglagesDesFacilites& reglages) {
            reglages_recus = reglages;
            return facilites();
        });
    }

    memoire::DossierTemporaire dossier;
    memoire::Environnement env;
    std::function<void(memoire::CoquilleMemoire&)> preparer;
    memoire::CoquilleMemoire* application = nullptr;
    memoire::PlateauMemoire* plateau = nullptr; // while the run lasts
    memoire::NotificationsMemoire* notifications = nullptr;
    std::optional<plateforme::ReglagesDesFacilites> reglages_recus;
};

// The answer a page's message gets, running the loop until it comes.
std::optional<std::string> envoyer(memoire::CoquilleMemoire& a, plateforme::MessageDeLaPage message)
{
    std::optional<std::string> reponse;
    a.crochets.message(message, [&reponse](std::string texte) { reponse = std::move(texte); });
    while (!reponse && a.executer_la_boucle()) {
    }
    return reponse;
}

TEST_F(Demarrage, UnLancementComposeLaCoquilleEntiere)
{
    preparer = [this](memoire::CoquilleMemoire& application_memoire) {
        application_memoire.scenario = [this](memoire::CoquilleMemoire& a) {
            // The launch shows its splash, the tray is there.
            EXPECT_TRUE(a.fenetre_existe("lancement"));
            EXPECT_EQ(plateau->icones.size(), 1U);

            // A click on a notification brings the hidden main window forward.
            ASSERT_TRUE(notifications->clic);
            a.etats["main"].visible = false;
            notifications->clic();
            EXPECT_TRUE(a.etats["main"].visible);

            // The pages are served with their policy, an unknown path as the index.
            const auto page = a.crochets.servir("/tableau/de/bord");
            ASSERT_TRUE(page.has_value());
            EXPECT_EQ(page->cle, "/index.html");
            EXPECT_EQ(page->type_mime, "text/html; charset=utf-8");
            ASSERT_TRUE(page->politique.has_value());
            EXPECT_NE(page->politique->find("default-src"), std::string::npos);

            // The bridge script carries the window's token and the back end's poster.
            const std::string script = a.crochets.script_du_pont("jeton7");
            EXPECT_NE(script.find("'jeton7'"), std::string::npos);
            EXPECT_NE(script.find("const poster = envoi;"), std::string::npos);
            EXPECT_NE(script.find("const origine = \"https://"), std::string::npos);

            // A page's message goes through the checks to the commands, and back.
            const std::string adresse = a.adresse_des_pages() + "index.html";
            EXPECT_EQ(envoyer(a, {.label = "main",
                                  .adresse = adresse,
                                  .texte = R"({"jeton":"jeton7","commande":"distribution","args":{}})",
                                  .jeton = "jeton7"}),
                      R"({"ok":"site"})");
            EXPECT_EQ(envoyer(a, {.label = "main",
                                  .adresse = "https://ailleurs.example/",
                                  .texte = R"({"jeton":"jeton7","commande":"distribution","args":{}})",
                                  .jeton = "jeton7"}),
                      R"({"erreur":"message refuse : page etrangere a l'application"})");
            EXPECT_EQ(envoyer(a, {.label = "main",
                                  .adresse = adresse,
                                  .texte = R"({"jeton":"jeton7","commande":"process:exit","args":{"code":4}})",
                                  .jeton = "jeton7"}),
                      R"({"ok":null})");
            // The exit comes behind its answer.
            EXPECT_TRUE(a.sorties.empty());
            EXPECT_TRUE(a.executer_la_boucle());
        };
    };

    EXPECT_EQ(lancer(), 4);
    ASSERT_TRUE(reglages_recus.has_value());
    EXPECT_EQ(reglages_recus->identifiant, "fr.brenvik.dashboard");
    // Named in the User-Agent of the shell's requests.
    EXPECT_FALSE(reglages_recus->version.empty());
    EXPECT_EQ(reglages_recus->fenetre_principale.label, "main");
}

// A test build pointed at another service by QUILLMOOR_ORIGINE_DE_TEST uses it
// everywhere: in the policy, the bridge the pages read, the links and requests.
TEST_F(Demarrage, LOrigineDeTestRemplaceCelleIntegreePartout)
{
    if (!construire_la_configuration()->automatisation) {
        GTEST_SKIP() << "la surcharge n'existe que dans les builds d'essai";
    }
    env.fixer("QUILLMOOR_ORIGINE_DE_TEST", "https://127.0.0.1:40123");
    const auto configuration = construire_la_configuration();
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->origine, "https://127.0.0.1:40123");
    EXPECT_EQ(configuration->domaine, "127.0.0.1");
    EXPECT_TRUE(lien_autorise(*configuration, "https://127.0.0.1:40123/account/bureau"));
    EXPECT_TRUE(requete_dans_le_perimetre(*configuration, "https://127.0.0.1:40123/api/bots"));
    EXPECT_FALSE(requete_dans_le_perimetre(*configuration, "https://127.0.0.1:8444/api/bots"));

    preparer = [](memoire::CoquilleMemoire& application_memoire) {
        application_memoire.scenario = [](memoire::CoquilleMemoire& a) {
            const auto page = a.crochets.servir("/index.html");
            ASSERT_TRUE(page.has_value());
            ASSERT_TRUE(page->politique.has_value());
            EXPECT_NE(page->politique->find("https://127.0.0.1:40123"), std::string::npos) << *page->politique;
            EXPECT_NE(a.crochets.script_du_pont("jeton7").find(R"(const origine = "https://127.0.0.1:40123";)"),
                      std::string::npos);
            EXPECT_EQ(envoyer(a, {.label = "main",
                                  .adresse = a.adresse_des_pages() + "index.html",
                                  .texte = R"({"jeton":"jeton7","commande":"process:exit","args":{"code":4}})",
                                  .jeton = "jeton7"}),
                      R"({"ok":null})");
            EXPECT_TRUE(a.executer_la_boucle()); // the exit comes behind its answer
        };
    };
    EXPECT_EQ(lancer(), 4);
}

TEST_F(Demarrage, UnSecondLancementPasseLaMainSansRienConstruire)
{
    preparer = [](memoire::CoquilleMemoire& application_memoire) {
        application_memoire.deja_lancee = 0;
        application_memoire.scenario = [](memoire::CoquilleMemoire&) {
            ADD_FAILURE() << "la coquille n'a pas a etre construite";
        };
    };
    EXPECT_EQ(lancer(), 0);
}

// The seams' contract, as the GTK back end's session test runs it too.
TEST(ContratDesFenetres, EnMemoire)
{
    memoire::CoquilleMemoire application;
    memoire::verifier_le_contrat_des_fenetres(application);
}

} // namespace
} // namespace quillmoor

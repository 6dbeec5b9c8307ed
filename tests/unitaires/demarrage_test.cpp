// Start-up's wiring, whole, over the in-memory platform: what the program
// composes (configuration, pages, bridge, hooks) is what a window gets.
#include "aides_paquet.hpp"
#include "coquille/configuration.hpp"
#include "coquille/demarrage.hpp"
#include "coquille/entrees.hpp"
#include "coquille/liens.hpp"
#include "coquille/pont.hpp"
#include "memoire/bureau_memoire.hpp"
#include "memoire/discord_memoire.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/environnement.hpp"
#include "memoire/maj_memoire.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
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
        if (std::string_view(memoire::variable_du_dossier_d_etat) != memoire::variable_du_dossier_local) {
            env.fixer(memoire::variable_du_dossier_d_etat, (dossier.chemin() / "etat").string());
        }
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
        f.http = std::make_unique<memoire::ReseauMemoire>(memoire::ReponseJouee{});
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

    int lancer(const Sortie& sortie = {})
    {
        std::string programme = "quillmoor";
        std::vector<char*> argv{programme.data()};
        const std::string archive = essais::paquet(essais::entrees_minimales());
        const auto octets = std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
        return demarrer(
            1, argv.data(), octets,
            [this](const plateforme::ReglagesDesFacilites& reglages) {
                reglages_recus = reglages;
                return facilites();
            },
            sortie);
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
    if (!construire_la_configuration(lire_les_entrees())->automatisation) {
        GTEST_SKIP() << "la surcharge n'existe que dans les builds d'essai";
    }
    env.fixer("QUILLMOOR_ORIGINE_DE_TEST", "https://127.0.0.1:40123");
    const auto configuration = construire_la_configuration(lire_les_entrees());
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

// The window's placement lives in the system's roaming folder: an APPDATA the
// system cannot use (a relative one) neither hides it nor stops its writing.
TEST_F(Demarrage, LaPlaceDeLaFenetreSeGardeMalgreUnAppdataRelatif)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows garde la place dans son dossier connu (DossiersWindows), pas sous XDG_CONFIG_HOME";
#endif
    env.fixer("APPDATA", "relatif/roaming");
    env.fixer("XDG_CONFIG_HOME", (dossier.chemin() / "config").string());
    const auto fichier = dossier.chemin() / "config" / "fr.brenvik.dashboard" / "fenetre.json";
    std::filesystem::create_directories(fichier.parent_path());
    {
        std::ofstream(fichier) << R"({ "x": 100, "y": 50, "largeur": 1200, "hauteur": 800, "agrandie": false })";
    }
    preparer = [](memoire::CoquilleMemoire& application_memoire) {
        application_memoire.moniteurs_joues = {plateforme::Moniteur{
            .nom = "ecran", .zone = {0, 0, 1920, 1080}, .zone_de_travail = {0, 0, 1920, 1040}, .principal = true}};
        application_memoire.scenario = [](memoire::CoquilleMemoire& a) {
            EXPECT_EQ(envoyer(a, {.label = "main",
                                  .adresse = a.adresse_des_pages() + "index.html",
                                  .texte = R"({"jeton":"jeton7","commande":"fenetre_principale","args":{}})",
                                  .jeton = "jeton7"}),
                      R"({"ok":null})");
        };
    };
    EXPECT_EQ(lancer(), 0);
    // Read at the entry into the main mode, written back at the exit.
    std::ifstream lu(fichier);
    const std::string contenu((std::istreambuf_iterator<char>(lu)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contenu, R"({"x":100,"y":50,"largeur":1200,"hauteur":800,"agrandie":true})");
}

// The session ending the program (a logout): it leaves with 0 even with the
// guard armed, and the page is not asked, since nobody would answer it.
TEST_F(Demarrage, LaFinDeLaSessionSortAvecZeroSansDemanderALaPage)
{
    preparer = [](memoire::CoquilleMemoire& application_memoire) {
        application_memoire.scenario = [](memoire::CoquilleMemoire& a) {
            const std::string adresse = a.adresse_des_pages() + "index.html";
            ASSERT_EQ(envoyer(a, {.label = "main",
                                  .adresse = adresse,
                                  .texte = R"({"jeton":"j","commande":"garde_armer","args":{"armee":true}})",
                                  .jeton = "j"}),
                      R"({"ok":null})");
            ASSERT_TRUE(a.crochets.fin_de_la_session);
            a.crochets.fin_de_la_session("SIGTERM");
            EXPECT_EQ(a.sorties, std::vector<int>{0});
            for (const auto& emission : a.emissions) {
                EXPECT_NE(emission.evenement, "bureau:quitter");
            }
        };
    };
    EXPECT_EQ(lancer(), 0);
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
// Every line of the launch is in the journal of the state folder by the time the
// program ends the process, and the diagnostic report names that file.
TEST_F(Demarrage, LeJournalGardeLesLignesDuLancement)
{
    const auto dossier_d_etat =
        std::filesystem::path(std::getenv(memoire::variable_du_dossier_d_etat)) / "fr.brenvik.dashboard";
    const auto fichier = dossier_d_etat / "journal.log";
    std::optional<std::string> rapport;
    preparer = [&rapport](memoire::CoquilleMemoire& application_memoire) {
        application_memoire.scenario = [&rapport](memoire::CoquilleMemoire& a) {
            const std::string adresse = a.adresse_des_pages() + "index.html";
            rapport = envoyer(a, {.label = "main",
                                  .adresse = adresse,
                                  .texte = R"({"jeton":"j","commande":"support:diagnostic","args":{}})",
                                  .jeton = "j"});
            a.sortir(0);
        };
    };
    std::string au_moment_de_sortir;
    EXPECT_EQ(lancer([&](int) {
                  std::ifstream flux(fichier, std::ios::binary);
                  au_moment_de_sortir.assign(std::istreambuf_iterator<char>(flux), {});
              }),
              0);
    EXPECT_NE(au_moment_de_sortir.find("[interface] coupee (QUILLMOOR_SANS_INTERFACE_TELECHARGEE)\n"),
              std::string::npos)
        << au_moment_de_sortir;
    ASSERT_TRUE(rapport.has_value());
    const auto reponse = nlohmann::json::parse(*rapport);
    EXPECT_EQ(reponse["ok"]["journal"]["fichier"], fichier.string());
    EXPECT_EQ(reponse["ok"]["programme"]["identifiant"], "fr.brenvik.dashboard");
}

// The bridge's context holds every part start-up always builds: none can be
// left out, so no command has a missing one to answer for.
template <class... Parties>
concept ContexteAvec = requires(Parties&... parties)
{
    Contexte{parties...};
};
static_assert(
    ContexteAvec<const Configuration, Etats, plateforme::Coquille, plateforme::Ouvreur, plateforme::ClientHttp, Runtime,
                 bureau::Fenetrage, plateforme::ClientDiscord, bureau::Bureau, maj::ContexteDeMaj>);
static_assert(!ContexteAvec<const Configuration, Etats, plateforme::Coquille, plateforme::Ouvreur,
                            plateforme::ClientHttp, Runtime>);
static_assert(!ContexteAvec<const Configuration, Etats, plateforme::Coquille, plateforme::Ouvreur,
                            plateforme::ClientHttp, Runtime, bureau::Fenetrage, plateforme::ClientDiscord>);

} // namespace
} // namespace quillmoor

// The presence thread and the rpc_ commands over the real Unix-socket client,
// against the test peer, with the in-memory windows.
#include "coquille/pont.hpp"
#include "linux/pair_discord.hpp"
#include "memoire/boucle_sur_un_fil.hpp"
#include "memoire/horloge_libre.hpp"
#include "memoire/lignes_memoire.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reseau_memoire.hpp"
#include "plateforme/boucle.hpp"
#include "plateforme/linux/discord_ipc.hpp"
#include "presence/fil_de_presence.hpp"
#include "presence/rpc_state.hpp"
#include "presence/statut.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>

namespace quillmoor {
namespace {

using namespace quillmoor::presence;
using namespace quillmoor::coquille;

using presence::FilDePresence;
using presence::ReglagesDeLaPresence;
using presence::RpcState;
using presence::Statut;

using tests::ConnexionVue;
using tests::Json;

// Members are destroyed in reverse order, so the declaration order matters: presence goes first,
// then its clock, while the window state, the Discord client and the peer it works with still
// exist. GoogleTest builds a new fixture for each test, so no connection or log line carries over.
class PresenceSurLePairTest : public ::testing::Test {
protected:
    PresenceSurLePairTest()
    {
        // The origin ends up in the activity: the expected large_image is this value followed by
        // /logo.png.
        configuration.origine = "https://brenvik.fr";
        // This id is the client_id the peer sees when the page's status is shown. The rpc_set
        // command brings its own appId instead.
        configuration.discord_app_id = "1318400000000000000";
        etats.enregistrer<Statut>();
        etats.enregistrer<RpcState>();
        // The status is shown only while a window is visible, so the main one starts visible. The
        // members are built before this body runs, so the loop is already there to run the
        // closure.
        sur_la_boucle_et_attendre(coquille, [this] { coquille.etats["main"].visible = true; });
    }

    // Any command, called on the event loop like the page's calls; waits for its answer.
    Resultat<Json> appeler(std::string commande, Json args = Json::object())
    {
        // The promise is shared with the answer callback, which may be called after traiter has
        // returned and the closure on the loop has ended. The shared pointer keeps it alive until
        // then.
        auto promesse = std::make_shared<std::promise<Resultat<Json>>>();
        auto reponse = promesse->get_future();
        sur_la_boucle_et_attendre(coquille, [&] {
            pont.traiter(pont::Appel{"main", std::move(commande), std::move(args)},
                         pont::Reponse([promesse](Resultat<Json> r) { promesse->set_value(std::move(r)); }));
        });
        // The wait happens here, on the test's thread, and not inside the closure, so the loop
        // stays free for a command that answers later.
        return reponse.get();
    }

    // Only the tests of the page's status call this; the rpc_ commands work without the presence
    // running.
    void demarrer(DureesDeLaPresence durees)
    {
        // The clock runs before the presence is built, so its first timed wait can already end.
        horloge_libre.emplace(coquille.temps, std::chrono::seconds(1));
        // The Statut comes from etats, the same registry that the Contexte receives, which is how
        // a statut_discord command reaches the presence.
        presence.emplace(etats.obtenir<Statut>(), coquille, coquille, *discord, temps,
                         ReglagesDeLaPresence{
                             .application = configuration.discord_app_id,
                             .origine = configuration.origine,
                             .durees = durees,
                             .journal = [this](std::string_view t) { lignes.ecrire(t); },
                         });
    }

    // Waits for `n` lines, then gives them all.
    std::vector<std::string> lignes_ecrites(std::size_t n)
    {
        // A wait that fails does not stop the caller: the lines present are still returned, and
        // its comparison then shows them. Lines beyond n are returned too and break an exact
        // comparison.
        EXPECT_TRUE(lignes.attendre([n](const auto& l) { return l.size() >= n; }));
        return lignes.lues();
    }

    // Both the peer and the client are built from this folder's path, so it has to come before
    // them.
    tests::DossierTemporaire dossier;
    tests::PairDiscord pair{dossier.chemin()};
    std::unique_ptr<plateforme::ClientDiscord> discord =
        plateforme::creer_client_discord({dossier.chemin()}, {.reponse = std::chrono::seconds(20)});
    Configuration configuration;
    Etats etats;
    memoire::CoquilleMemoire coquille;
    memoire::OuvreurMemoire ouvreur;
    memoire::ReseauMemoire http{memoire::ReponseJouee{}};
    Runtime runtime{1, 1};
    memoire::PartiesDuPont parties{coquille, http, runtime};
    Contexte contexte{
        configuration,       etats, coquille, ouvreur, http, runtime, parties.fenetrage, *discord, parties.bureau,
        parties.mises_a_jour};
    Pont pont{contexte};
    memoire::LignesMemoire lignes;
    // Delays follow the memory clock, but the date is pinned at 1'700'000'000 seconds, the exact
    // start timestamp expected in the activity.
    memoire::TempsADates temps{
        coquille.temps, [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)); }};
    memoire::BoucleSurUnFil boucle{coquille};
    // The real passes, on the test's clock running freely.
    std::optional<memoire::HorlogeLibre> horloge_libre;
    std::optional<FilDePresence> presence;
};

TEST_F(PresenceSurLePairTest, LeStatutDeLaPageApparaitPuisDisparaitDansLaBarre)
{
    ASSERT_TRUE(pair.en_marche());
    demarrer({});
    // The input shows the clean-up: the spaces around the details are trimmed, and of the three
    // buttons only the first two are sent.
    ASSERT_EQ(appeler("statut_discord",
                      {{"actif", true},
                       {"details", " Tableau de bord "},
                       {"etat", "Bot Alpha"},
                       {"boutons", Json::array({Json::array({"Telecharger", "https://brenvik.fr/telecharger"}),
                                                Json::array({"Discord", "https://discord.com/invite/q"}),
                                                Json::array({"Trop", "https://brenvik.fr/trop"})})}}),
              Json(nullptr));
    // The command returns before anything is sent, since the presence does the sending, so the
    // test waits for the first command. Checking that the list is not empty comes first, as v[0]
    // would otherwise be out of range.
    ASSERT_TRUE(pair.attendre([](const auto& v) { return !v.empty() && !v[0].commandes.empty(); }));
    const ConnexionVue vue = pair.connexions()[0];
    EXPECT_EQ((*vue.poignee_de_main)["client_id"], "1318400000000000000");
    // The whole args object is compared, so an unexpected extra key fails the test as well as a
    // wrong value.
    EXPECT_EQ(vue.commandes[0]["args"],
              (Json{{"pid", ::getpid()},
                    {"activity",
                     {{"details", "Tableau de bord"},
                      {"state", "Bot Alpha"},
                      {"timestamps", {{"start", 1'700'000'000}}},
                      {"assets", {{"large_image", "https://brenvik.fr/logo.png"}, {"large_text", "Quillmoor"}}},
                      {"buttons", Json::array({{{"label", "Telecharger"}, {"url", "https://brenvik.fr/telecharger"}},
                                               {{"label", "Discord"}, {"url", "https://discord.com/invite/q"}}})}}}}));

    // Hiding the last visible window withdraws the status by closing the connection, not by
    // sending an empty activity on it.
    sur_la_boucle_et_attendre(coquille, [this] { coquille.etats["main"].visible = false; }); // to the tray
    ASSERT_TRUE(pair.attendre([](const auto& v) { return v[0].terminee; }));
    EXPECT_TRUE(pair.connexions()[0].fermeture_recue);
    EXPECT_EQ(lignes_ecrites(2), (std::vector<std::string>{"connecte a Discord", "statut retire"}));
}

TEST_F(PresenceSurLePairTest, DiscordQuiQuitteEcritUneLigneEtLaPresenceRevient)
{
    demarrer({});
    ASSERT_EQ(appeler("statut_discord", {{"actif", true}, {"details", "Bots"}, {"boutons", Json::array()}}),
              Json(nullptr));
    ASSERT_TRUE(pair.attendre([](const auto& v) { return !v.empty() && !v[0].commandes.empty(); }));
    pair.rompre();
    // No command is sent again: the presence has to reconnect by itself and send the status it
    // still holds over the second connection.
    ASSERT_TRUE(pair.attendre([](const auto& v) { return v.size() == 2 && !v[1].commandes.empty(); }));
    // Broken pipe is the system's text for a write to a closed peer. The break gives one line,
    // between the two connections.
    EXPECT_EQ(lignes_ecrites(3),
              (std::vector<std::string>{"connecte a Discord", "connexion a Discord rompue : Broken pipe",
                                        "connecte a Discord"}));
}

TEST_F(PresenceSurLePairTest, CommandesRpc)
{
    // The first button has an address but no label, so it is left out; the second has both and
    // becomes the only button. No timestamp is added, unlike for the page's status.
    EXPECT_EQ(appeler("rpc_set", {{"appId", "987654321098765432"},
                                  {"activity",
                                   {{"details", "Panel"},
                                    {"small_image", "bot"},
                                    {"button_url", "https://a.example"},
                                    {"button2_label", "Site"},
                                    {"button2_url", "https://brenvik.fr"}}}}),
              Json(nullptr));
    EXPECT_EQ(appeler("rpc_status"), Json(true));
    EXPECT_EQ(appeler("rpc_clear"), Json(nullptr));
    ConnexionVue vue = pair.connexions()[0];
    EXPECT_EQ((*vue.poignee_de_main)["client_id"], "987654321098765432");
    // Both commands must be there before index 1 is read below.
    ASSERT_EQ(vue.commandes.size(), 2U);
    EXPECT_EQ(vue.commandes[0]["args"]["activity"],
              (Json{{"details", "Panel"},
                    {"assets", {{"small_image", "bot"}}},
                    {"buttons", Json::array({{{"label", "Site"}, {"url", "https://brenvik.fr"}}})}}));
    // Clearing sends the pid with no activity key, on the same connection, which stays open.
    EXPECT_EQ(vue.commandes[1]["args"], (Json{{"pid", ::getpid()}}));

    // Discord quits: the connection is not repaired by itself.
    pair.rompre();
    // The break is noticed by the send that fails, and that call reports it without trying another
    // connection.
    EXPECT_EQ(appeler("rpc_set", {{"appId", "987654321098765432"}, {"activity", Json::object()}}),
              Resultat<Json>(Echec("Envoi RPC: connexion a Discord rompue : Broken pipe")));
    // The failed send leaves the state as it was, so the status stays true until rpc_disconnect.
    EXPECT_EQ(appeler("rpc_status"), Json(true));
    EXPECT_EQ(appeler("rpc_disconnect"), Json(nullptr));
    EXPECT_EQ(appeler("rpc_status"), Json(false));
    // And afresh once asked again.
    EXPECT_EQ(appeler("rpc_set", {{"appId", "987654321098765432"}, {"activity", {{"state", "x"}}}}), Json(nullptr));
    // Two in total: the failed rpc_set opened none, and the last one opened the second.
    EXPECT_EQ(pair.connexions().size(), 2U);
}

} // namespace
} // namespace quillmoor

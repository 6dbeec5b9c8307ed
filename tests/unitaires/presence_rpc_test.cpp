/*
 * Checks how a page's activity request becomes a Discord activity, first through the pure
 * conversion activite_rpc, then through the rpc_* commands sent over the bridge. The commands
 * share one connection, kept between calls: rpc_set opens, reuses or replaces it, and the others
 * query, clear or close it. The test thread runs the event loop itself until a reply arrives, then
 * compares the reply and the order of events recorded by the in-memory Discord client. Error texts
 * are compared in full, so a change of wording fails here.
 */
#include "coquille/pont.hpp"
#include "memoire/discord_memoire.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reseau_memoire.hpp"
#include "presence/activites.hpp"
#include "presence/rpc_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace quillmoor {
namespace {

using namespace quillmoor::presence;
using namespace quillmoor::coquille;

using memoire::EvenementDiscord;
using plateforme::ActiviteDiscord;
using plateforme::ImagesDiscord;
using Type = EvenementDiscord::Type;

TEST(ActiviteRpc, MembresBlancsBoutonsEtImages)
{
    // The 900 ms are there to catch rounding: the start time must be cut down to 1'700'000'000
    // seconds, not raised to 1'700'000'001.
    const auto maintenant = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'900));
    struct Cas {
        const char* nom;
        ChargeActiviteRpc charge;
        ActiviteDiscord attendue;
    };
    // Blank texts count as absent, but other texts are not trimmed: " Bots " keeps its spaces. One
    // image member is enough to create assets, whereas a button needs both label and URL. A lone
    // second button moves up to first place in the list.
    const Cas cas[] = {
        {"rien", {}, {}},
        {"textes gardes tels quels",
         {.details = " Bots ", .state = "en ligne"},
         {.details = " Bots ", .state = "en ligne"}},
        {"membres blancs absents", {.details = " \t", .state = "", .large_image = "\xE3\x80\x80"}, {}},
        {"une seule image suffit aux assets",
         {.small_text = "petit"},
         {.assets = ImagesDiscord{.small_text = "petit"}}},
        {"les quatre images",
         {.large_image = "logo", .large_text = "Quillmoor", .small_image = "pt", .small_text = "x"},
         {.assets =
              ImagesDiscord{.large_image = "logo", .large_text = "Quillmoor", .small_image = "pt", .small_text = "x"}}},
        {"URL sans libelle: pas de bouton", {.button_label = "  ", .button_url = "https://a"}, {}},
        {"libelle sans URL: pas de bouton", {.button_label = "Voir"}, {}},
        {"second bouton seul",
         {.button2_label = "Site", .button2_url = "https://brenvik.fr"},
         {.boutons = {{"Site", "https://brenvik.fr"}}}},
        {"deux boutons dans l'ordre",
         {.button_label = "A", .button_url = "https://a", .button2_label = "B", .button2_url = "https://b"},
         {.boutons = {{"A", "https://a"}, {"B", "https://b"}}}},
        {"temps ecoule en secondes entieres", {.show_elapsed = true}, {.debut = 1'700'000'000}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(activite_rpc(c.charge, maintenant), c.attendue);
    }
    // Before the epoch the start time becomes 0: -5 seconds gives a debut of 0, not -5 and not an
    // absent value.
    const auto avant_l_epoque = std::chrono::system_clock::time_point(-std::chrono::seconds(5));
    EXPECT_EQ(activite_rpc({.show_elapsed = true}, avant_l_epoque).debut, std::optional<std::int64_t>(0));
}

// Each test gets a fresh bridge and state, with no connection open. Within a test the connection
// outlives each command, so the order of the calls matters.
class RpcTest : public ::testing::Test {
protected:
    RpcTest() { etats.enregistrer<RpcState>(); }

    // Sends one command and returns its reply, whether it comes during traiter or while the loop
    // is being run. If the loop stops first, the result is the "aucune reponse" error, which no
    // expectation here matches.
    Resultat<Json> appeler(std::string commande, Json args = Json::object())
    {
        std::optional<Resultat<Json>> recu;
        int reponses = 0;
        pont.traiter(pont::Appel{"main", std::move(commande), std::move(args)}, pont::Reponse([&](Resultat<Json> r) {
                         recu = std::move(r);
                         // Counted because recu keeps just the last reply: a command that answered
                         // twice would otherwise go unnoticed.
                         ++reponses;
                     }));
        while (!recu && coquille.executer_la_boucle()) {
        }
        EXPECT_EQ(reponses, 1);
        return recu ? *recu : Resultat<Json>(Echec("aucune reponse"));
    }

    // The default activity has one text and no show_elapsed, so the result does not depend on the
    // current time.
    Resultat<Json> definir(std::string id, Json activite = Json{{"details", "Bots"}})
    {
        return appeler("rpc_set", Json{{"appId", std::move(id)}, {"activity", std::move(activite)}});
    }

    std::vector<Type> types() const
    {
        std::vector<Type> t;
        for (const auto& e : discord.evenements()) {
            t.push_back(e.type);
        }
        return t;
    }

    Configuration configuration;
    Etats etats;
    memoire::CoquilleMemoire coquille;
    memoire::OuvreurMemoire ouvreur;
    memoire::ReseauMemoire http{memoire::ReponseJouee{}};
    memoire::ClientDiscordMemoire discord;
    Runtime runtime{1, 1};
    memoire::PartiesDuPont parties{coquille, http, runtime};
    // Here the bridge gets the `discord` member itself, so what the commands do can be read from
    // its events and its failures can be set by the tests.
    Contexte contexte{
        configuration,       etats, coquille, ouvreur, http, runtime, parties.fenetrage, discord, parties.bureau,
        parties.mises_a_jour};
    Pont pont{contexte};
};

// The second "111" reuses connection 1, and "222" closes it before opening another. The rpc_clear
// sent after the disconnect succeeds without leaving an event, so the list ends with the second
// closing.
TEST_F(RpcTest, MemeIdentifiantUneConnexionAutreIdentifiantFermeAvant)
{
    EXPECT_EQ(appeler("rpc_status"), Json(false));
    EXPECT_EQ(definir("111"), Json(nullptr));
    EXPECT_EQ(definir("111", {{"state", "deux"}, {"show_elapsed", false}}), Json(nullptr));
    EXPECT_EQ(appeler("rpc_status"), Json(true));
    EXPECT_EQ(definir("222"), Json(nullptr));
    EXPECT_EQ(appeler("rpc_disconnect"), Json(nullptr));
    EXPECT_EQ(appeler("rpc_status"), Json(false));
    EXPECT_EQ(appeler("rpc_clear"), Json(nullptr)); // nothing open: nothing to clear

    const auto e = discord.evenements();
    ASSERT_EQ(types(), (std::vector<Type>{Type::connexion, Type::activite, Type::activite, Type::fermeture,
                                          Type::connexion, Type::activite, Type::fermeture}));
    EXPECT_EQ(e[0].application, "111");
    EXPECT_EQ(e[2].connexion, 1);
    // An activity replaces the previous one as a whole: the details "Bots" from the first call are
    // gone, since the second gave only a state.
    EXPECT_EQ(e[2].activite, (ActiviteDiscord{.state = "deux"}));
    EXPECT_EQ(e[3].connexion, 1); // the first closed before the second opens
    EXPECT_EQ(e[4].application, "222");
}

// The ID is checked before the open connection is touched, so after three refusals the one opened
// for "111" still answers true to rpc_status.
TEST_F(RpcTest, IdentifiantBlancRefuseSansToucherLaConnexion)
{
    ASSERT_EQ(definir("111"), Json(nullptr));
    for (const char* id : {"", "   ", "\t\n"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(definir(id), Resultat<Json>(Echec("Application ID Discord requis")));
    }
    EXPECT_EQ(appeler("rpc_status"), Json(true));
    // Used untrimmed: " 111" is another application than "111".
    EXPECT_EQ(definir(" 111"), Json(nullptr));
    const auto e = discord.evenements();
    ASSERT_EQ(types(),
              (std::vector<Type>{Type::connexion, Type::activite, Type::fermeture, Type::connexion, Type::activite}));
    EXPECT_EQ(e[3].application, " 111");
}

// Each failure carries a prefix naming the step that failed, followed by the client's own text.
// Only a refused connection leaves the status at false; a failed send or clear does not close what
// is open.
TEST_F(RpcTest, ErreursDeDiscord)
{
    discord.regler([](auto& p) { p.connexion = "Discord introuvable"; });
    EXPECT_EQ(definir("111"),
              Resultat<Json>(Echec("Connexion à Discord impossible (Discord doit être ouvert) : Discord introuvable")));
    EXPECT_EQ(appeler("rpc_status"), Json(false));

    // The lone entry in envois_rates makes one send fail and lets the next pass, while effacement
    // keeps failing until it is reset below.
    discord.regler([](auto& p) {
        p.connexion.reset();
        p.envois_rates = {"connexion a Discord rompue : Broken pipe"};
        p.effacement = "Discord ne repond pas";
    });
    EXPECT_EQ(definir("111"), Resultat<Json>(Echec("Envoi RPC: connexion a Discord rompue : Broken pipe")));
    // A failed send leaves the connection as it was, and it is reused.
    EXPECT_EQ(appeler("rpc_status"), Json(true));
    EXPECT_EQ(definir("111"), Json(nullptr));
    EXPECT_EQ(appeler("rpc_clear"), Resultat<Json>(Echec("Clear RPC: Discord ne repond pas")));
    discord.regler([](auto& p) {
        p.effacement.reset();
        p.fermeture = "deja fermee";
    });
    EXPECT_EQ(appeler("rpc_clear"), Json(nullptr));
    EXPECT_EQ(appeler("rpc_disconnect"), Json(nullptr)); // the close error is ignored
    EXPECT_EQ(appeler("rpc_status"), Json(false));
    // Two sends and two clears were tried, but one of each is listed, and there is a single
    // connexion: the retry after the failed send did not open another.
    EXPECT_EQ(types(),
              (std::vector<Type>{Type::refus, Type::connexion, Type::activite, Type::effacement, Type::fermeture}));
}

// Errors name the command's argument, `activity`, even when the wrong type is inside it:
// {"details", 3} is reported as an integer where a string was expected.
TEST_F(RpcTest, ArgumentsDeLActivite)
{
    struct Cas {
        Json args;
        const char* erreur;
    };
    const Cas cas[] = {
        {{{"activity", Json::object()}},
         "invalid args `appId` for command `rpc_set`: command rpc_set missing required key appId"},
        {{{"appId", "1"}},
         "invalid args `activity` for command `rpc_set`: command rpc_set missing required key activity"},
        {{{"appId", "1"}, {"activity", nullptr}},
         "invalid args `activity` for command `rpc_set`: invalid type: null, expected struct RpcActivityPayload"},
        {{{"appId", "1"}, {"activity", "x"}},
         "invalid args `activity` for command `rpc_set`: invalid type: string \"x\", expected struct "
         "RpcActivityPayload"},
        {{{"appId", "1"}, {"activity", {{"details", 3}}}},
         "invalid args `activity` for command `rpc_set`: invalid type: integer `3`, expected a string"},
        {{{"appId", "1"}, {"activity", {{"button2_url", Json::array()}}}},
         "invalid args `activity` for command `rpc_set`: invalid type: sequence, expected a string"},
        {{{"appId", "1"}, {"activity", {{"show_elapsed", "oui"}}}},
         "invalid args `activity` for command `rpc_set`: invalid type: string \"oui\", expected a boolean"},
        // Argument errors come before the blank-ID check.
        {{{"appId", " "}, {"activity", {{"state", false}}}},
         "invalid args `activity` for command `rpc_set`: invalid type: boolean `false`, expected a string"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(appeler("rpc_set", c.args), Resultat<Json>(Echec(c.erreur)));
    }
    // None of the rejected calls got as far as opening a connection.
    EXPECT_TRUE(discord.evenements().empty());

    // Null members are absent; unknown keys are ignored.
    EXPECT_EQ(definir("1", {{"details", nullptr}, {"state", "ok"}, {"show_elapsed", nullptr}, {"party", 1}}),
              Json(nullptr));
    // The two events are the connection and the activity, which has no start time because a null
    // show_elapsed counts as not asked for.
    const auto e = discord.evenements();
    ASSERT_EQ(e.size(), 2U);
    EXPECT_EQ(e[1].activite, (ActiviteDiscord{.state = "ok"}));
}

// An exception thrown while the connection is being opened leaves the lock poisoned for good:
// repairing the transport does not help, and even rpc_status, which changes nothing, returns the
// error.
TEST_F(RpcTest, UnDetenteurQuiEchoueEmpoisonneLeVerrou)
{
    discord.regler([](auto& p) { p.exception_a_la_connexion = true; });
    EXPECT_EQ(definir("111"), Resultat<Json>(Echec("commande interrompue : panne du transport")));
    discord.regler([](auto& p) { p.exception_a_la_connexion = false; });

    const Resultat<Json> empoisonne = Echec("poisoned lock: another task failed inside");
    EXPECT_EQ(definir("111"), empoisonne);
    EXPECT_EQ(appeler("rpc_clear"), empoisonne);
    EXPECT_EQ(appeler("rpc_disconnect"), empoisonne);
    EXPECT_EQ(appeler("rpc_status"), empoisonne);
    // The blank-ID rule comes before the lock.
    EXPECT_EQ(definir(" "), Resultat<Json>(Echec("Application ID Discord requis")));
    // The attempt that threw left no event, and the commands refused afterwards did not reach the
    // client.
    EXPECT_TRUE(discord.evenements().empty());
}

} // namespace
} // namespace quillmoor

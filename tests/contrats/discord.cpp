// The cases of the Discord transport's contract.
#include "contrats/discord.hpp"

#include <fmt/format.h>

#include <chrono>

namespace quillmoor::contrats {

using nlohmann::json;
using plateforme::ActiviteDiscord;
using plateforme::DureesDiscordIpc;
using plateforme::ImagesDiscord;

namespace {

// Drives a Discord client against peers served by the bench and judges it by what those peers
// recorded as well as by its own results. A case serves its peers first, connects, sends commands,
// then reads the peer's view. Together the cases pin the exact payloads, the search through the
// numbered names, and the errors given after a close or a hang-up.
constexpr std::string_view application = "1318400000000000000";
// Long enough for any machine when the peer does answer.
constexpr DureesDiscordIpc genereuses{.reponse = std::chrono::seconds(20)};

} // namespace

TEST_P(ContratDiscord, PoigneeDeMainActiviteEffacementEtFermeture)
{
    auto pair = banc().servir(0);
    ASSERT_TRUE(pair->en_marche());
    // The client is a temporary destroyed at the end of this statement, so a connection must keep
    // working without the client that opened it.
    auto connexion = banc().client(genereuses)->connecter(application);
    ASSERT_TRUE(connexion) << connexion.error();

    const ActiviteDiscord complete{
        .details = "Tableau de bord",
        .state = "Bot Alpha",
        .assets = ImagesDiscord{.large_image = "https://brenvik.fr/logo.png", .large_text = "Quillmoor"},
        .debut = 1'700'000'000,
        .boutons = {{"Site", "https://brenvik.fr"}, {"Discord", "https://discord.com/invite/quillmoor"}},
    };
    ASSERT_TRUE((*connexion)->definir_l_activite(complete));
    ASSERT_TRUE((*connexion)->definir_l_activite(ActiviteDiscord{.state = "seul"}));
    ASSERT_TRUE((*connexion)->effacer_l_activite());
    ASSERT_TRUE((*connexion)->fermer());
    // Wait for the connection to end before reading the view: taken earlier, it could miss the
    // last command or the close request.
    ASSERT_TRUE(pair->attendre_les_departs(1));

    const VueDuPair vue = pair->vue();
    ASSERT_EQ(vue.poignees_de_main.size(), 1U);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(vue.poignees_de_main[0], (json{{"v", 1}, {"client_id", application}}));
    ASSERT_EQ(vue.commandes.size(), 3U);
    const json pid = banc().processus();
    // Exactly Discord's activity members, and nothing else.
    EXPECT_EQ(vue.commandes[0]["cmd"], "SET_ACTIVITY");
    // Whole-object equality also rejects extra keys. The flat `debut` is expected as
    // timestamps.start, and each (label, URL) pair as an object.
    EXPECT_EQ(vue.commandes[0]["args"],
              (json{{"pid", pid},
                    {"activity",
                     {{"details", "Tableau de bord"},
                      {"state", "Bot Alpha"},
                      {"timestamps", {{"start", 1'700'000'000}}},
                      {"assets", {{"large_image", "https://brenvik.fr/logo.png"}, {"large_text", "Quillmoor"}}},
                      {"buttons",
                       json::array({{{"label", "Site"}, {"url", "https://brenvik.fr"}},
                                    {{"label", "Discord"}, {"url", "https://discord.com/invite/quillmoor"}}})}}}}));
    // Members left unset must be missing altogether, not sent as null or empty.
    EXPECT_EQ(vue.commandes[1]["args"], (json{{"pid", pid}, {"activity", {{"state", "seul"}}}}));
    // Clearing is the same command without an "activity" key. The nonce can't be predicted, so it
    // is copied from the received message to let the rest be compared exactly.
    EXPECT_EQ(vue.commandes[2],
              (json{{"cmd", "SET_ACTIVITY"}, {"args", {{"pid", pid}}}, {"nonce", vue.commandes[2]["nonce"]}}));
    // Each command has a nonce of its own.
    EXPECT_TRUE(vue.commandes[0]["nonce"].is_string());
    EXPECT_NE(vue.commandes[0]["nonce"], vue.commandes[1]["nonce"]);
    EXPECT_NE(vue.commandes[1]["nonce"], vue.commandes[2]["nonce"]);
    EXPECT_TRUE(vue.fermeture_recue);

    EXPECT_EQ((*connexion)->definir_l_activite(complete), Resultat<void>(Echec("connexion a Discord fermee")));
}

// The names are tried in order; the first that answers is the one used.
TEST_P(ContratDiscord, LePremierQuiRepondDonneLaReponse)
{
    auto client = banc().client(genereuses);
    // No peer is served yet, so all ten names fail. sorte() supplies the noun: in memory the text
    // reads "aucun flux discord-ipc-0 a 9 ne repond".
    EXPECT_EQ(client->connecter(application).error(),
              fmt::format("Discord introuvable : aucun {} discord-ipc-0 a 9 ne repond", banc().sorte()));

    auto plus_loin = banc().servir(3);
    auto au_dela = banc().servir(5);
    ASSERT_TRUE(plus_loin->en_marche());
    ASSERT_TRUE(au_dela->en_marche());
    // The client whose search just failed is used again, so a failure must not be remembered.
    // Ranks 0 to 2 are still unserved: the search has to pass them, stop at 3 and never greet 5.
    auto connexion = client->connecter(application);
    ASSERT_TRUE(connexion) << connexion.error();
    EXPECT_EQ(plus_loin->vue().poignees_de_main.size(), 1U);
    EXPECT_TRUE(au_dela->vue().poignees_de_main.empty());
}

// A Discord that quits: the broken stream says so, and stays broken.
TEST_P(ContratDiscord, DiscordQuiQuitte)
{
    auto pair = banc().servir(0);
    ASSERT_TRUE(pair->en_marche());
    auto connexion = banc().client(genereuses)->connecter(application);
    ASSERT_TRUE(connexion) << connexion.error();
    pair->rompre();

    const auto rompue = (*connexion)->definir_l_activite(ActiviteDiscord{.details = "Bots"});
    ASSERT_FALSE(rompue);
    EXPECT_TRUE(rompue.error().starts_with("connexion a Discord rompue : ")) << rompue.error();
    // Comparing with the first result, not just its prefix, requires the later calls to repeat the
    // same reason.
    EXPECT_EQ((*connexion)->effacer_l_activite(), rompue);
    EXPECT_EQ((*connexion)->fermer(), rompue);
}

} // namespace quillmoor::contrats

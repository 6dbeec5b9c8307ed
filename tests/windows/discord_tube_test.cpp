// Discord's IPC over a named pipe, against a peer serving the pipe in this
// process (wine's pipes under CI).
#include "plateforme/windows/discord_tube.hpp"
#include "windows/pair_tube.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <fmt/format.h>

#include <functional>

namespace quillmoor {
namespace {

using plateforme::ActiviteDiscord;
using plateforme::ConnexionDiscord;
using plateforme::DureesDiscordIpc;
using tests::Json;
using tests::PairTube;
using tests::Reponse;
using tests::trame_brute;
using tests::trame_discord;
using tests::TrameRecue;

// Sent as client_id in the handshake; the first test compares the frame the peer received with
// this same value.
constexpr std::string_view application = "1318400000000000000";

// For the cases where the peer stays silent: the wait has to run out.
constexpr DureesDiscordIpc courtes{.reponse = std::chrono::milliseconds(300)};
// Long enough for any machine when the peer does answer.
constexpr DureesDiscordIpc genereuses{.reponse = std::chrono::seconds(20)};

// Shared by the tests below: prefixe() gives a pipe name without its final digit, a test serves a
// PairTube on that name plus a digit, and connecter() gets the name without the digit, leaving the
// client to find it. The PairTube has to be up before connecter() runs, since with no pipe served
// the connection fails at once.
class DiscordTubeTest : public testing::Test {
protected:
    // Each test its own names, so that a Discord running on the machine, or
    // another test run, is never reached.
    [[nodiscard]] std::string prefixe(std::string_view cas = "") const
    {
        // In process 1234, case 7 of ReponsesHostilesOuSilencieuses gets
        // \\.\pipe\quillmoor-1234-ReponsesHostilesOuSilencieuses7-discord-ipc-. GoogleTest gives a
        // null current_test_info() outside a running test, so call this from a test only.
        return fmt::format(R"(\\.\pipe\quillmoor-{}-{}{}-discord-ipc-)", ::GetCurrentProcessId(),
                           testing::UnitTest::GetInstance()->current_test_info()->name(), cas);
    }

    // Widens char by char, which holds for ASCII only. Test names and case numbers are ASCII, so
    // keep cas that way too.
    [[nodiscard]] static std::wstring large(const std::string& s) { return {s.begin(), s.end()}; }

    // The client is not kept here: what later commands need must live in the returned connection.
    Resultat<std::unique_ptr<ConnexionDiscord>> connecter(const std::string& p, DureesDiscordIpc durees = genereuses)
    {
        return plateforme::systeme::creer_client_discord(p, durees)->connecter(application);
    }
};

TEST_F(DiscordTubeTest, PoigneeDeMainActiviteEffacementEtFermeture)
{
    // READY only once the PING sent in answer to the handshake is answered.
    const Json charge_du_ping{{"ping", 1}};
    // The peer's side of the exchange: the handshake gets a PING instead of READY, and the other
    // frames fall through to the stock replies. The lambda holds charge_du_ping by reference, so
    // the payload is declared before the pair.
    PairTube pair(large(prefixe() + "0"), [&](const TrameRecue& recue) {
        if (recue.code == tests::poignee_de_main) {
            return Reponse{trame_discord(tests::ping, charge_du_ping), false};
        }
        // A made-up handshake frame draws from the stock replies the answer held back earlier, so
        // connecter() can succeed only after its PONG.
        if (recue.code == tests::pong) {
            return tests::reponses_de_discord(TrameRecue{.code = tests::poignee_de_main, .charge = {}});
        }
        return tests::reponses_de_discord(recue);
    });
    ASSERT_TRUE(pair.en_marche());

    auto connexion = connecter(prefixe());
    ASSERT_TRUE(connexion) << connexion.error();
    const ActiviteDiscord activite{
        .details = "Tableau de bord",
        .state = "Bot Alpha",
        .assets = plateforme::ImagesDiscord{.large_image = "https://brenvik.fr/logo.png", .large_text = "Quillmoor"},
        .debut = 1'700'000'000,
        .boutons = {{"Site", "https://brenvik.fr"}},
    };
    ASSERT_TRUE((*connexion)->definir_l_activite(activite));
    ASSERT_TRUE((*connexion)->effacer_l_activite());
    ASSERT_TRUE((*connexion)->fermer());
    // Wait until the client has left before reading the record; read sooner, it could still lack
    // the closing frame.
    ASSERT_TRUE(pair.attendre_les_departs(1));

    const auto trames = pair.trames();
    // Handshake, PONG, two commands and the close make 1 + 1 + 2 + 1 = 5. An ASSERT, because
    // indexes 0 to 4 are used below.
    ASSERT_EQ(trames.size(), 5U);
    EXPECT_EQ(trames[0].code, tests::poignee_de_main);
    EXPECT_EQ(trames[0].charge, (Json{{"v", 1}, {"client_id", application}}));
    EXPECT_EQ(trames[1].code, tests::pong);
    // A PONG has to return the PING's payload unchanged, here {"ping": 1}.
    EXPECT_EQ(trames[1].charge, charge_du_ping);
    const Json pid = ::GetCurrentProcessId();
    EXPECT_EQ(trames[2].code, tests::trame);
    EXPECT_EQ(trames[2].charge["cmd"], "SET_ACTIVITY");
    // Comparing the whole object means that an extra key, even a null one, fails too. debut ends
    // up as timestamps.start, and each button as a label and url pair.
    EXPECT_EQ(trames[2].charge["args"],
              (Json{{"pid", pid},
                    {"activity",
                     {{"details", "Tableau de bord"},
                      {"state", "Bot Alpha"},
                      {"timestamps", {{"start", 1'700'000'000}}},
                      {"assets", {{"large_image", "https://brenvik.fr/logo.png"}, {"large_text", "Quillmoor"}}},
                      {"buttons", Json::array({{{"label", "Site"}, {"url", "https://brenvik.fr"}}})}}}}));
    // Clearing sends the pid alone: the activity key is left out, not set to null.
    EXPECT_EQ(trames[3].charge["args"], (Json{{"pid", pid}}));
    EXPECT_TRUE(trames[2].charge["nonce"].is_string());
    // Two commands on one connection need different nonces, as the nonce is what ties an answer to
    // its command.
    EXPECT_NE(trames[2].charge["nonce"], trames[3].charge["nonce"]);
    EXPECT_EQ(trames[4].code, tests::fermeture);

    // The object outlives its connection: a command after fermer() returns an error instead of
    // throwing.
    EXPECT_EQ((*connexion)->definir_l_activite(activite), Resultat<void>(Echec("connexion a Discord fermee")));
}

TEST_F(DiscordTubeTest, LePremierTubeQuiRepondDonneLaReponse)
{
    // Checked before any pair exists, so that none of the ten names answers.
    EXPECT_EQ(connecter(prefixe()).error(), "Discord introuvable : aucun tube discord-ipc-0 a 9 ne repond");

    // Pipes 0 to 2 are missing and must be passed over; 3 answers and ends the search, so 5 must
    // see no frame. The single frame at 3 is the handshake.
    PairTube plus_loin(large(prefixe() + "3"), tests::reponses_de_discord);
    PairTube au_dela(large(prefixe() + "5"), tests::reponses_de_discord);
    auto connexion = connecter(prefixe());
    ASSERT_TRUE(connexion) << connexion.error();
    EXPECT_EQ(plus_loin.trames().size(), 1U);
    EXPECT_TRUE(au_dela.trames().empty());
}

// What a peer may send, in answer to the handshake or to a command: each gives
// its error text, and the ones that leave the stream out of step keep failing.
TEST_F(DiscordTubeTest, ReponsesHostilesOuSilencieuses)
{
    const std::string ready = trame_discord(tests::trame, Json{{"cmd", "DISPATCH"}, {"evt", "READY"}});
    // The answer, given the nonce of the frame it answers.
    using Reaction = std::function<Reponse(const Json& nonce)>;
    // Wraps an answer that does not depend on the nonce. r is captured by value because the
    // argument is gone by the time the peer calls the lambda.
    const auto fixe = [](Reponse r) -> Reaction { return [r](const Json&) { return r; }; };
    // Each case is played twice, against the handshake and then against a command; rompt matters
    // only in the second, where a further command follows.
    struct Cas {
        const char* nom;
        Reaction reponse;
        std::string erreur;
        bool rompt;              // later calls fail with the same text
        bool silencieux = false; // the wait runs out
    };
    // The second member of a Reponse makes the peer hang up after sending. A frame starts with 4
    // bytes of code and 4 of length, so cutting READY at 5 bytes stops inside the length, and
    // removing 3 from its end stops inside the JSON. The giant length 00 00 00 40, low byte first,
    // is 0x40000000 = 1073741824; no body follows, so it must be refused on the header alone.
    // Plain silence leaves nothing half read, hence rompt is false there.
    const Cas cas[] = {
        {"refus par CLOSE",
         fixe({trame_discord(tests::fermeture, Json{{"code", 4000}, {"message", "Invalid Client ID"}}), true}),
         "Discord a ferme la connexion : Invalid Client ID (4000)", true},
        {"refus par ERROR",
         [](const Json& nonce) {
             return Reponse{
                 trame_discord(tests::trame, Json{{"evt", "ERROR"},
                                                  {"nonce", nonce},
                                                  {"data", {{"code", 4000}, {"message", "Invalid Client ID"}}}}),
                 false};
         },
         "Discord a refuse : Invalid Client ID (4000)", false},
        {"silence", fixe({}), "Discord ne repond pas (delai depasse)", false, true},
        {"raccroche sans rien dire", fixe({{}, true}), "connexion a Discord fermee", true},
        {"longueur geante", fixe({trame_brute(tests::trame, "").substr(0, 4) + std::string("\0\0\0\x40", 4), false}),
         "trame Discord trop grande : 1073741824 octets", true},
        {"trame tronquee puis raccroche", fixe({ready.substr(0, ready.size() - 3), true}), "connexion a Discord fermee",
         true},
        {"trame tronquee puis silence", fixe({ready.substr(0, 5), false}), "Discord ne repond pas (delai depasse)",
         true, true},
        {"JSON invalide", fixe({trame_brute(tests::trame, "{\"evt\": \"READY\""), false}),
         "trame Discord illisible : JSON invalide", true},
        {"JSON qui n'est pas un objet", fixe({trame_brute(tests::trame, "[\"READY\"]"), false}),
         "trame Discord illisible : JSON invalide", true},
        {"code inconnu", fixe({trame_discord(7, Json{{"evt", "READY"}}), false}),
         "trame Discord illisible : code 7 inconnu", true},
    };
    // Goes up twice per case, so case 1 uses names 1 and 2 and case 10 uses 19 and 20: no
    // connection can reach the pipe of an earlier one.
    int numero = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const DureesDiscordIpc durees = c.silencieux ? courtes : genereuses;
        {
            SCOPED_TRACE("en reponse a la poignee de main");
            const std::string p = prefixe(std::to_string(++numero));
            // The handshake carries no nonce, so the reaction gets null here, and the ERROR answer
            // must count as a refusal even so.
            PairTube pair(large(p + "0"),
                          [&](const TrameRecue& recue) { return c.reponse(recue.charge.value("nonce", Json())); });
            auto connexion = connecter(p, durees);
            ASSERT_FALSE(connexion);
            EXPECT_EQ(connexion.error(), c.erreur);
        }
        {
            SCOPED_TRACE("en reponse a une commande");
            const std::string p = prefixe(std::to_string(++numero));
            // Only command frames get the hostile answer; the handshake gets the stock one, so
            // that the connection opens first.
            PairTube pair(large(p + "0"), [&](const TrameRecue& recue) {
                return recue.code == tests::trame ? c.reponse(recue.charge.value("nonce", Json()))
                                                  : tests::reponses_de_discord(recue);
            });
            // The handshake must be answered within the short wait too: the silent cases get one second.
            auto connexion = connecter(p, c.silencieux ? DureesDiscordIpc{std::chrono::seconds(1)} : durees);
            ASSERT_TRUE(connexion) << connexion.error();
            EXPECT_EQ((*connexion)->definir_l_activite(ActiviteDiscord{.details = "Bots"}),
                      Resultat<void>(Echec(c.erreur)));
            // The peer behaves from here on, so a second failure comes from the state the first
            // one left in the connection.
            pair.regler(tests::reponses_de_discord);
            const auto ensuite = (*connexion)->effacer_l_activite();
            if (c.rompt) {
                EXPECT_EQ(ensuite, Resultat<void>(Echec(c.erreur)));
            } else {
                EXPECT_TRUE(ensuite) << ensuite.error();
            }
        }
    }
}

TEST_F(DiscordTubeTest, DiscordQuiQuitte)
{
    PairTube pair(large(prefixe() + "0"), tests::reponses_de_discord);
    auto connexion = connecter(prefixe());
    ASSERT_TRUE(connexion) << connexion.error();
    // Cut between two commands, so the client learns of it only when it next uses the pipe.
    pair.rompre();

    const auto rompue = (*connexion)->definir_l_activite(ActiviteDiscord{.details = "Bots"});
    ASSERT_FALSE(rompue);
    EXPECT_TRUE(rompue.error().starts_with("connexion a Discord rompue : ")) << rompue.error();
    // The broken stream stays broken, with the same text.
    EXPECT_EQ((*connexion)->effacer_l_activite(), rompue);
    // Closing a broken connection reports the same error, where closing a healthy one succeeds.
    EXPECT_EQ((*connexion)->fermer(), rompue);
}

} // namespace
} // namespace quillmoor

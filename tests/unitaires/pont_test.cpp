/*
 * Drives the bridge that carries a page's commands to the shell, on a bench whose shell, HTTP
 * client and link opener are in-memory doubles. A command goes through appeler, which plays the
 * calling window and returns either a JSON value or an error text; the test then looks at what the
 * doubles recorded. A refusal is thus checked twice in many tests: by its message, and by the
 * absence of any trace in the double. Permissions, argument reading and the single-use reply
 * object are also tested directly, without a command. Error texts are compared literally, so
 * rewording one in the bridge means changing it here too.
 */
#include "coquille/garde_quitter.hpp"
#include "coquille/pont.hpp"
#include "interface/interface_du_lancement.hpp"
#include "memoire/banc_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "pont/permissions.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace quillmoor {
namespace {

using interface::InterfaceDuLancement;

using namespace quillmoor::coquille;

using pont::Arguments;
using pont::commande_permise;

// Fixture that sets the configuration the commands read. origine bounds http:fetch, hotes_externes
// adds hosts that opener:open_url accepts, and version and identifiant are what app:version and
// app:identifier return. Changing a value here changes the expected results of several tests.
class PontTest : public ::testing::Test, protected memoire::BancDuPont {
protected:
    PontTest()
    {
        configuration.origine = "https://brenvik.fr";
        configuration.domaine = "brenvik.fr";
        configuration.version = "0.1.174";
        configuration.nom_du_produit = "Quillmoor";
        configuration.identifiant = "fr.brenvik.dashboard";
        configuration.hotes_externes = {"discord.com"};
        // Registered here so that a test can fetch this state with obtenir and alter what
        // version_interface will answer.
        etats.enregistrer<InterfaceDuLancement>();
    }
};

TEST_F(PontTest, CommandesPropresDeLaCoquille)
{
    EXPECT_EQ(appeler("distribution"), Json("site"));
    // An argument the command does not know is ignored, not refused.
    EXPECT_EQ(appeler("distribution", Json{{"ignore", 1}}), Json("site"));
    EXPECT_EQ(appeler("update_obstacle"), Json(nullptr));
    // Null stands for a version not yet known; the command reads the state at each call, so the
    // assignment below shows at once.
    EXPECT_EQ(appeler("version_interface"), Json(nullptr));
    etats.obtenir<InterfaceDuLancement>().version = "1.2.0";
    EXPECT_EQ(appeler("version_interface"), Json("1.2.0"));
    EXPECT_EQ(appeler("biometric_confirm", Json{{"reason", "payer"}}),
              Resultat<Json>(Echec("Confirmation biometrique indisponible sur ce systeme")));
}

TEST_F(PontTest, ErreursDeNomEtDArguments)
{
    struct Cas {
        const char* commande;
        Json args;
        const char* erreur;
    };
    // Names match exactly, with no case folding, trimming or prefix search; the name is echoed as
    // received, hence the double space after "distribution ". For arguments, a missing key, a null
    // and a wrong type each have their own message, and "Reason" counts as missing because keys
    // are case-sensitive too. An optional argument says "a string or null" instead of "a string".
    const Cas cas[] = {
        {"Distribution", Json::object(), "Command Distribution not found"},
        {"DISTRIBUTION", Json::object(), "Command DISTRIBUTION not found"},
        {"distribution ", Json::object(), "Command distribution  not found"},
        {"distrib", Json::object(), "Command distrib not found"},
        {"", Json::object(), "Command  not found"},
        {"biometric_confirm", Json::object(),
         "invalid args `reason` for command `biometric_confirm`: command biometric_confirm missing required key "
         "reason"},
        {"biometric_confirm", Json{{"reason", nullptr}},
         "invalid args `reason` for command `biometric_confirm`: invalid type: null, expected a string"},
        {"biometric_confirm", Json{{"reason", 3}},
         "invalid args `reason` for command `biometric_confirm`: invalid type: integer `3`, expected a string"},
        {"biometric_confirm", Json{{"reason", Json::array()}},
         "invalid args `reason` for command `biometric_confirm`: invalid type: sequence, expected a string"},
        {"biometric_confirm", Json{{"Reason", "x"}},
         "invalid args `reason` for command `biometric_confirm`: command biometric_confirm missing required key "
         "reason"},
        {"window:show", Json{{"label", true}},
         "invalid args `label` for command `window:show`: invalid type: boolean `true`, expected a string or null"},
        {"event:emit", Json{{"event", "a b"}},
         "nom d'evenement invalide : seuls les lettres, chiffres, - / : et _ sont permis"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.commande);
        EXPECT_EQ(appeler(c.commande, c.args), Resultat<Json>(Echec(c.erreur)));
    }
}

TEST_F(PontTest, LesArgumentsTexteOuNul)
{
    const Json objet{{"a", "x"}, {"n", nullptr}, {"b", false}};
    // The command name serves only to word the errors here; no command is run.
    const Arguments args("statut_discord", objet);
    EXPECT_EQ(args.texte_ou_nul("a").value(), std::optional<std::string>("x"));
    // A null and an absent key give the same empty optional. A value of another type is an error,
    // not an empty optional, so a page's mistake does not pass for an omission.
    EXPECT_EQ(args.texte_ou_nul("n").value(), std::nullopt);
    EXPECT_EQ(args.texte_ou_nul("absente").value(), std::nullopt);
    EXPECT_EQ(
        args.texte_ou_nul("b").error(),
        "invalid args `b` for command `statut_discord`: invalid type: boolean `false`, expected a string or null");
    EXPECT_EQ(args.booleen("a").error(),
              "invalid args `a` for command `statut_discord`: invalid type: string \"x\", expected a boolean");
    // The first pair is well formed, so the error must come from the second, whose length is 1:
    // one bad element fails the whole list.
    const Json paires{{"boutons", Json::array({Json::array({"Voir", "https://brenvik.fr"}), Json::array({"x"})})}};
    EXPECT_EQ(Arguments("statut_discord", paires).paires("boutons").error(),
              "invalid args `boutons` for command `statut_discord`: invalid length 1, expected a tuple of size 2");
}

TEST_F(PontTest, LesFenetresSansPermissionsNeCommandentRien)
{
    // The third argument is the label of the calling window; without it the call comes from main.
    EXPECT_EQ(appeler("window:hide", Json::object(), "lancement"),
              Resultat<Json>(Echec("Command window:hide not allowed by ACL")));
    // The refusal comes before the command acts: the shell received no request.
    EXPECT_TRUE(coquille.demandes.empty());
    EXPECT_EQ(appeler("notification:notify", Json{{"title", "x"}}),
              Resultat<Json>(Echec("Command notification:notify not allowed by ACL")));
    EXPECT_EQ(appeler("autostart:enable"), Resultat<Json>(Echec("Command autostart:enable not allowed by ACL")));
    // Allowed by the set but not offered by this shell.
    EXPECT_EQ(appeler("image:new"), Resultat<Json>(Echec("Command image:new not found")));
}

TEST(Permissions, TableDuJeuDeLaPage)
{
    struct Cas {
        const char* label;
        const char* commande;
        bool permise;
    };
    // Both parts must match exactly. The label decides first who may call: "Main" and the empty
    // label get nothing, even for app:version. The command must then be one of the permitted
    // names, so window:hide passes while window:set_size, of the same family, does not, and
    // malformed names such as window, :hide or window:hide:x are refused.
    const Cas cas[] = {
        {"main", "window:hide", true},
        {"tray-panel", "window:hide", true},
        {"main", "http:fetch", true},
        {"main", "opener:open_url", true},
        {"main", "process:exit", true},
        {"main", "updater:check", true},
        {"main", "deep-link:get_current", true},
        {"main", "app:bundle_type", true},
        {"main", "tray:set_tooltip", true},
        {"main", "path:resolve_directory", true},
        {"main", "app:name", false},
        {"main", "notification:notify", false},
        {"main", "autostart:enable", false},
        {"main", "shell:execute", false},
        {"main", "fs:read_file", false},
        {"main", "window:set_size", false},
        {"main", "Window:hide", false},
        {"main", "window:hide:x", false},
        {"main", "window", false},
        {"main", ":hide", false},
        {"lancement", "window:hide", false},
        {"", "app:version", false},
        {"Main", "app:version", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.label) + " " + c.commande);
        EXPECT_EQ(commande_permise(c.label, c.commande), c.permise);
    }
}

TEST_F(PontTest, FenetresEtEvenements)
{
    // Without a label the command acts on the window that sent it, here main.
    EXPECT_EQ(appeler("window:hide"), Json(nullptr));
    EXPECT_FALSE(coquille.etats["main"].visible);
    EXPECT_EQ(appeler("window:show", Json{{"label", "main"}}), Json(nullptr));
    EXPECT_TRUE(coquille.etats["main"].visible);
    // Naming an unknown window is an error for a window command, whereas event:emit_to below
    // answers null for one and simply delivers nothing.
    EXPECT_EQ(appeler("window:minimize", Json{{"label", "absente"}}),
              Resultat<Json>(Echec("fenetre introuvable : absente")));
    auto etat = appeler("window:state");
    ASSERT_TRUE(etat);
    EXPECT_EQ((*etat)["visible"], true);
    EXPECT_EQ((*etat)["label"], "main");

    // Two subscriptions to the same event get distinct identifiers, so that each can be told
    // apart.
    auto id1 = appeler("event:listen", Json{{"event", "bureau:ouvrir-bot"}});
    auto id2 = appeler("event:listen", Json{{"event", "bureau:ouvrir-bot"}});
    ASSERT_TRUE(id1 && id2);
    EXPECT_NE(*id1, *id2);
    EXPECT_EQ(appeler("event:emit_to", Json{{"target", "main"}, {"event", "bureau:ouvrir-bot"}, {"payload", 42}}),
              Json(nullptr));
    EXPECT_EQ(appeler("event:emit_to", Json{{"target", "absente"}, {"event", "x"}}), Json(nullptr));
    // One emission, although two listeners are registered and two events were sent: the shell
    // emits once per window, and the event for the absent window leaves no trace.
    ASSERT_EQ(coquille.emissions.size(), 1U);
    EXPECT_EQ(coquille.emissions[0].label, "main");
    EXPECT_EQ(coquille.emissions[0].evenement, "bureau:ouvrir-bot");
    // The payload travels as JSON text: the number 42 becomes the string "42".
    EXPECT_EQ(coquille.emissions[0].charge, "42");
}

// A window whose view went elsewhere hears none of the shell's events, by name
// or by broadcast, and the caller is told why.
TEST_F(PontTest, UnePageEtrangereNEntendAucunEvenement)
{
    // The foreign address contains the application's own address as its tail, so a test that
    // merely searched for it would be fooled; it has to match from the start.
    coquille.adresses["main"] = "https://ailleurs.example/" + coquille.adresse_des_pages();
    // The page's commands still answer null when nothing is delivered; only the direct call to
    // emettre below returns the reason.
    EXPECT_EQ(appeler("event:emit_to", Json{{"target", "main"}, {"event", "x"}, {"payload", 1}}), Json(nullptr));
    EXPECT_EQ(appeler("event:emit", Json{{"event", "x"}, {"payload", 2}}), Json(nullptr));
    EXPECT_TRUE(coquille.emissions.empty());
    EXPECT_EQ(coquille.emettre("main", "x", "3"),
              Resultat<void>(Echec("la fenetre main n'affiche pas les pages de l'application")));
    // A file name and a fragment after the application's address still count as its pages. The
    // single emission shows that the earlier events were dropped, not held back until the window
    // returned.
    coquille.adresses["main"] = coquille.adresse_des_pages() + "index.html#/bots";
    EXPECT_TRUE(coquille.emettre("main", "x", "4"));
    EXPECT_EQ(coquille.emissions.size(), 1U);
}

TEST_F(PontTest, ProcessusEtApplication)
{
    EXPECT_EQ(appeler("app:version"), Json("0.1.174"));
    EXPECT_EQ(appeler("app:identifier"), Json("fr.brenvik.dashboard"));
    // Each is answered before the loop ends or restarts.
    EXPECT_EQ(appeler("process:exit"), Json(nullptr));
    EXPECT_EQ(appeler("process:exit", Json{{"code", 3}}), Json(nullptr));
    // Both exits are only queued at this point. Acting at once would end the process before the
    // page got its answer, so the effect waits for the loop to run.
    EXPECT_TRUE(coquille.sorties.empty());
    EXPECT_TRUE(coquille.executer_la_boucle());
    // Recorded in the order of the calls; the exit without a code counts as 0.
    EXPECT_EQ(coquille.sorties, (std::vector<int>{0, 3}));
    EXPECT_EQ(appeler("process:restart"), Json(nullptr));
    EXPECT_TRUE(coquille.executer_la_boucle());
    EXPECT_EQ(coquille.redemarrages, 1);
}

TEST_F(PontTest, SeulsLesLiensPermisSOuvrent)
{
    EXPECT_EQ(appeler("opener:open_url", Json{{"url", "https://discord.com/invite/x"}}), Json(nullptr));
    // This host begins with the configured domain but belongs to another one, so a prefix
    // comparison would let it through.
    auto refuse = appeler("opener:open_url", Json{{"url", "https://brenvik.fr.evil.com/"}});
    ASSERT_FALSE(refuse);
    EXPECT_EQ(refuse.error(), "lien refuse : \"https://brenvik.fr.evil.com/\" n'est pas une adresse autorisee");
    EXPECT_FALSE(appeler("opener:open_url", Json{{"url", "file:///etc/passwd"}}));
    // Only the accepted link reached the opener; neither refused address left a trace.
    EXPECT_EQ(ouvreur.ouverts, (std::vector<std::string>{"https://discord.com/invite/x"}));
}

TEST_F(PontTest, RequetesHttpDansLePerimetre)
{
    // Two pieces, so the bridge's assembling of chunks is exercised.
    http.repondre_a_tout({.entetes = {{"Content-Type", "application/octet-stream"}},
                          .morceaux = {std::string("\x00\x01oct", 5), std::string("ets\xff", 4)}});
    // Bodies cross the bridge in base64 both ways, since JSON strings cannot carry arbitrary
    // bytes: "aGVsbG8=" must reach the client as "hello".
    auto r = appeler("http:fetch", Json{{"rid", 1},
                                        {"method", "POST"},
                                        {"url", "https://brenvik.fr/api/bots"},
                                        {"headers", Json::array({Json::array({"Authorization", "Bearer t"})})},
                                        {"body", "aGVsbG8="}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["status"], 200);
    // The pieces of 5 and 4 bytes make 9 bytes, hence 12 characters without padding. Encoding each
    // piece on its own would put a "=" in the middle, because 5 is not a multiple of 3; the bytes
    // must be joined first. The zero and 0xFF bytes show that the body is not treated as text.
    EXPECT_EQ((*r)["body"], "AAFvY3RldHP/");
    EXPECT_EQ((*r)["headers"][0][0], "Content-Type");
    ASSERT_EQ(http.requetes().size(), 1U);
    EXPECT_EQ(http.requetes()[0].corps, "hello");
    // The perimeter is checked on the address the page gave; a redirection followed by the client
    // could lead out of it.
    EXPECT_FALSE(http.requetes()[0].suivre_les_redirections);

    struct Cas {
        Json args;
        const char* debut_de_l_erreur;
    };
    // Each case breaks one thing in a request that is otherwise acceptable: the host, the method,
    // a header value with a line break, a body that is not base64, or a missing rid. Only the
    // start of the message is compared, which leaves its ending free.
    const Cas refus[] = {
        {Json{{"rid", 2}, {"method", "GET"}, {"url", "https://evil.com/"}, {"headers", Json::array()}},
         "url hors du perimetre permis"},
        {Json{{"rid", 2}, {"method", "GET"}, {"url", "https://brenvik.fr.evil.com/"}, {"headers", Json::array()}},
         "url hors du perimetre permis"},
        {Json{{"rid", 2}, {"method", "TRACE"}, {"url", "https://brenvik.fr/"}, {"headers", Json::array()}},
         "methode non prise en charge : TRACE"},
        {Json{{"rid", 2},
              {"method", "GET"},
              {"url", "https://brenvik.fr/"},
              {"headers", Json::array({Json::array({"X-A", "a\r\nHost: evil"})})}},
         "entete invalide : X-A"},
        {Json{
             {"rid", 2}, {"method", "GET"}, {"url", "https://brenvik.fr/"}, {"headers", Json::array()}, {"body", "!!"}},
         "corps de requete illisible"},
        {Json{{"method", "GET"}, {"url", "https://brenvik.fr/"}, {"headers", Json::array()}},
         "invalid args `rid` for command `http:fetch`"},
    };
    for (const auto& c : refus) {
        SCOPED_TRACE(c.args.dump());
        auto e = appeler("http:fetch", c.args);
        ASSERT_FALSE(e);
        EXPECT_TRUE(e.error().starts_with(c.debut_de_l_erreur)) << e.error();
    }
    // Refused before any network access.
    EXPECT_EQ(http.requetes().size(), 1U);

    // The method is read as every back end reads it, whatever its case.
    ASSERT_TRUE(appeler(
        "http:fetch",
        Json{{"rid", 3}, {"method", "patch"}, {"url", "https://brenvik.fr/api/bots"}, {"headers", Json::array()}}));
    ASSERT_EQ(http.requetes().size(), 2U);
    EXPECT_EQ(http.requetes()[1].methode, "PATCH");
}

// The headers a browser keeps for itself stay the shell's: a page naming one
// is refused before anything goes out, whatever case it writes it in; the
// headers pages do set go through.
TEST_F(PontTest, LesEnTetesQuUnNavigateurInterditSontRefuses)
{
    struct Cas {
        const char* nom;
        const char* valeur;
        bool refuse;
    };
    // Most names are compared whole and without regard to case, which is why Hostname and X-Host
    // pass. Sec- and Proxy- are refused as prefixes, hyphen included, so Secret and Proxy pass.
    // The method override headers are judged by their value: PATCH passes, TRACE does not, and
    // "get, connect" is refused for one entry of its list, in lower case.
    const Cas cas[] = {
        {"Host", "evil.example", true},
        {"host", "evil.example", true},
        {"Content-Length", "999", true},
        {"Transfer-Encoding", "chunked", true},
        {"Connection", "keep-alive, Upgrade", true},
        {"Keep-Alive", "timeout=5", true},
        {"TE", "trailers", true},
        {"Trailer", "X-A", true},
        {"Upgrade", "h2c", true},
        {"Expect", "100-continue", true},
        {"Cookie", "session=volee", true},
        {"Origin", "https://evil.example", true},
        {"Referer", "https://evil.example/", true},
        {"Via", "1.1 evil", true},
        {"Proxy-Authorization", "Basic eA==", true},
        {"proxy-connection", "close", true},
        {"Sec-Fetch-Site", "same-origin", true},
        {"SEC-WEBSOCKET-KEY", "x", true},
        {"X-HTTP-Method-Override", "TRACE", true},
        {"X-Method-Override", "get, connect", true},
        {"Authorization", "Bearer t", false},
        {"Content-Type", "application/json", false},
        {"Accept", "application/json", false},
        {"Accept-Language", "fr", false},
        {"X-HTTP-Method-Override", "PATCH", false},
        {"Hostname", "x", false},
        {"Secret", "x", false},
        {"Proxy", "x", false},
        {"X-Host", "x", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.nom) + ": " + c.valeur);
        // Clears the record so that the counts below, 0 or 1, concern this case alone.
        http.oublier_les_requetes();
        auto r = appeler("http:fetch", Json{{"rid", 4},
                                            {"method", "GET"},
                                            {"url", "https://brenvik.fr/api/bots"},
                                            {"headers", Json::array({Json::array({c.nom, c.valeur})})}});
        if (c.refuse) {
            // The message repeats the name as the page wrote it, not in a normalised form.
            EXPECT_EQ(r, Resultat<Json>(Echec(fmt::format("en-tete HTTP interdit a la page : \"{}\"", c.nom))));
            EXPECT_TRUE(http.requetes().empty());
        } else {
            EXPECT_TRUE(r) << r.error();
            ASSERT_EQ(http.requetes().size(), 1U);
            // The whole header list is compared, so the bridge must neither alter this header nor
            // add one of its own.
            EXPECT_EQ(http.requetes()[0].entetes, (plateforme::Entetes{{c.nom, c.valeur}}));
        }
    }
}

// Only the page's time-out limits its requests: no connection limit of the
// shell's own cuts a slow network or a long upload short.
TEST_F(PontTest, LeDelaiDUneRequeteEstCeluiDeLaPage)
{
    using std::chrono::milliseconds;
    struct Cas {
        const char* nom;
        Json delai; // null: the key is left out
        milliseconds total;
    };
    // A left-out key and an explicit 0 both end as a total of 0, which means no limit. 15'000 and
    // 120'000 pass through as milliseconds, neither rounded nor capped.
    const Cas cas[] = {
        {"no time-out", nullptr, milliseconds{0}},
        {"the default of the pages", 15'000, milliseconds{15'000}},
        {"longer than any connection limit", 120'000, milliseconds{120'000}},
        {"zero means none", 0, milliseconds{0}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Json args{{"rid", 3}, {"method", "GET"}, {"url", "https://brenvik.fr/api/bots"}, {"headers", Json::array()}};
        // The key is added only for a real value: leaving timeoutMs out and sending it as null are
        // different requests, and this case is about the first.
        if (!c.delai.is_null()) {
            args["timeoutMs"] = c.delai;
        }
        http.oublier_les_requetes();

        ASSERT_TRUE(appeler("http:fetch", args));

        ASSERT_EQ(http.requetes().size(), 1U);
        EXPECT_EQ(http.requetes()[0].delai_total, c.total);
        EXPECT_EQ(http.requetes()[0].delai_de_connexion, milliseconds{0}) << "no connection limit of the shell's own";
    }
}

TEST_F(PontTest, UneRequeteEchoueeRendSonErreur)
{
    // The transport's error reaches the page word for word, with nothing added by the bridge.
    http.repondre_a_tout({.erreur = "requete impossible : delai depasse"});
    auto r =
        appeler("http:fetch",
                Json{{"rid", 7}, {"method", "GET"}, {"url", "https://brenvik.fr/api"}, {"headers", Json::array()}});
    EXPECT_EQ(r, Resultat<Json>(Echec("requete impossible : delai depasse")));
    // Cancelling a request that has already ended is not an error, so a page may cancel without
    // knowing whether the answer came first.
    EXPECT_EQ(appeler("http:fetch_cancel", Json{{"rid", 7}}), Json(nullptr));
}

TEST(Reponse, UneSeuleFoisEtToujours)
{
    // Both counters are declared outside the blocks because the callbacks write to them by
    // reference, the last time from a destructor.
    int recues = 0;
    std::optional<Resultat<Json>> derniere;
    {
        pont::Reponse r([&](Resultat<Json> v) {
            ++recues;
            derniere = std::move(v);
        });
        r(Json(1));
        // The second value is dropped without an error: the first answer, 1, is the one that
        // stands.
        r(Json(2));
    }
    // Read after the block has closed, so this also shows that destroying a reply already given
    // sends nothing more.
    EXPECT_EQ(recues, 1);
    EXPECT_EQ(*derniere, Json(1));
    {
        // Never called: its destructor must answer in its place, raising the count from 1 to 2.
        // Without that, a command that loses its reply object would leave the page waiting for
        // ever.
        pont::Reponse oubliee([&](Resultat<Json> v) {
            ++recues;
            derniere = std::move(v);
        });
    }
    EXPECT_EQ(recues, 2);
    EXPECT_EQ(*derniere, Resultat<Json>(Echec("commande interrompue")));
}

} // namespace
} // namespace quillmoor

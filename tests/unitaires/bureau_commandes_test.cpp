// The desktop-integration commands through the bridge: names, arguments,
// answers and errors, with the in-memory components.
#include "bureau/bureau.hpp"
#include "bureau/plateau.hpp"
#include "commun/dossiers.hpp"
#include "coquille/pont.hpp"
#include "memoire/bureau_memoire.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/environnement.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reseau_memoire.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>

namespace quillmoor {
namespace {

using namespace quillmoor::bureau;
using namespace quillmoor::coquille;

using bureau::creer_le_plateau;

// Drives the command bridge as a page would, with in-memory parts standing behind it. Each TEST_F
// gets a new object, so a token or a notification left by one test is not seen by the next. The
// members are declared in dependency order: contexte gathers the earlier ones, pont is built on it
// last and is destroyed first.
class CommandesDuBureauTest : public ::testing::Test {
protected:
    // The body runs once the members are built, pont included, so a command sees these values only
    // if it reads them from this object when it is called.
    CommandesDuBureauTest()
    {
        configuration.identifiant = "fr.brenvik.dashboard";
        configuration.schema_des_liens = "brenvik";
        // Sends what the commands keep under APPDATA into the temporary folder instead of the real
        // profile.
        memoire::fixer_la_variable("APPDATA", (temporaire.chemin() / "roaming").string().c_str());
    }
    // The variable belongs to the process, not to the fixture, and would go on naming this test's
    // folder. The destructor body runs before the members are destroyed, so the change comes
    // before temporaire goes away.
    ~CommandesDuBureauTest() override { memoire::fixer_la_variable("APPDATA", nullptr); }

    // The answer of one call, running the event loop until it arrives.
    Resultat<Json> appeler(std::string commande, Json args = Json::object())
    {
        // Stays empty until the reply comes, which keeps "no answer yet" apart from an answer that
        // is an error or a JSON null.
        std::optional<Resultat<Json>> recu;
        int reponses = 0;
        // The reply writes into locals of this call through references, so it has to arrive before
        // appeler returns.
        pont.traiter(pont::Appel{"main", std::move(commande), std::move(args)}, pont::Reponse([&](Resultat<Json> r) {
                         recu = std::move(r);
                         ++reponses;
                     }));
        // recu is tested first: a command answered inside traiter never runs the loop. When
        // executer_la_boucle returns false the wait ends too, so a silent command fails the test
        // instead of hanging it.
        while (!recu && coquille.executer_la_boucle()) {
        }
        // Catches both a lost reply (0) and a double one (2), which recu alone would hide since
        // the second overwrites the first.
        EXPECT_EQ(reponses, 1);
        return recu.value_or(Echec("aucune reponse"));
    }

    // Declared first, hence destroyed last: the folder outlives the runtime and the bridge that
    // may use it.
    memoire::DossierTemporaire temporaire;
    Configuration configuration;
    Etats etats;
    memoire::CoquilleMemoire coquille;
    memoire::OuvreurMemoire ouvreur;
    memoire::ReseauMemoire http{memoire::ReponseJouee{}};
    memoire::CoffreMemoire coffre;
    memoire::NotificationsMemoire notifications;
    memoire::DemarrageMemoire demarrage;
    memoire::PlateauMemoire plateau;
    // Repeats the scheme that the constructor puts in configuration; the two are set separately
    // and have to agree.
    LiensProfonds liens{{"brenvik"}};
    Bureau bureau{coffre, notifications, demarrage, plateau, liens};
    Runtime runtime{1, 1};
    memoire::PartiesDuPont parties{coquille, http, runtime};
    Contexte contexte{
        configuration,       etats, coquille, ouvreur, http, runtime, parties.fenetrage, parties.discord, bureau,
        parties.mises_a_jour};
    Pont pont{contexte};
};

// A success carrying JSON null. It differs from an error and from an empty optional, so comparing
// with it checks that the command succeeded.
const Resultat<Json> nul = Json(nullptr);

// token_get hides a failing store behind null; the page still learns why the
// sign-in cannot be kept, without the store being asked (and prompting) again.
TEST_F(CommandesDuBureauTest, LaPanneDuTrousseauSeLitSansLeRedemander)
{
    struct Pas {
        std::optional<std::string> indisponible; // the store's state before the call
        std::string commande;
        Json args;
        Resultat<Json> panne_apres;
    };
    // The rows run in order on one fixture and build on each other. The failed token_get of the
    // second row leaves its message behind, and the successful one in the third row clears it; the
    // fourth and fifth do the same with token_set.
    const std::vector<Pas> pas{
        {std::nullopt, "trousseau_en_panne", Json::object(), nul},
        {"Cannot autolaunch D-Bus without X11 $DISPLAY", "token_get", Json::object(),
         Json("Cannot autolaunch D-Bus without X11 $DISPLAY")},
        {std::nullopt, "token_get", Json::object(), nul},
        {"trousseau verrouille", "token_set", Json{{"token", "abc.def"}}, Json("trousseau verrouille")},
        {std::nullopt, "token_set", Json{{"token", "abc.def"}}, nul},
    };
    for (const auto& p : pas) {
        SCOPED_TRACE(p.commande + " with the store " + p.indisponible.value_or("working"));
        coffre.indisponible = p.indisponible;
        (void)appeler(p.commande, p.args);
        const int ecritures = coffre.ecritures;
        // Changes the store's message after the command. If trousseau_en_panne asked the store
        // again, it would report this text instead of the one in panne_apres. The next turn of the
        // loop sets the state anew.
        coffre.indisponible = "ne doit plus etre demande";
        EXPECT_EQ(appeler("trousseau_en_panne"), p.panne_apres);
        EXPECT_EQ(coffre.ecritures, ecritures);
    }
}

// A store that holds its answer, as one showing its unlock prompt does.
class CoffreQuiAttend final : public plateforme::Coffre {
public:
    // Tells the test that the read has begun, then blocks until the test releases it. It has to
    // run on another thread than the test's, which is the one that fulfils libere. A promise can
    // be fulfilled only once and gives its future only once, so each object serves a single read.
    Resultat<std::optional<std::string>> lire(const plateforme::EntreeDuTrousseau&) override
    {
        entre.set_value();
        libere.get_future().wait();
        // A successful read that finds no token, which token_get answers with null.
        return std::optional<std::string>{};
    }
    Resultat<void> ecrire(const plateforme::EntreeDuTrousseau&, std::string_view) override { return {}; }
    Resultat<bool> effacer(const plateforme::EntreeDuTrousseau&) override { return false; }

    std::promise<void> entre;
    std::promise<void> libere;
};

// The launch's fallback keeps the splash while token_get waits for the store.
TEST_F(CommandesDuBureauTest, UneLectureDuTrousseauEnCoursSeCompte)
{
    // Declared before the desktop and the bridge that use it, so it is destroyed after them. The
    // other parts come from the fixture; only the store differs.
    CoffreQuiAttend qui_attend;
    Bureau bureau_qui_attend{qui_attend, notifications, demarrage, plateau, liens};
    Contexte contexte_qui_attend{configuration,
                                 etats,
                                 coquille,
                                 ouvreur,
                                 http,
                                 runtime,
                                 parties.fenetrage,
                                 parties.discord,
                                 bureau_qui_attend,
                                 parties.mises_a_jour};
    Pont pont_qui_attend{contexte_qui_attend};
    auto entre = qui_attend.entre.get_future();
    std::optional<Resultat<Json>> recu;
    pont_qui_attend.traiter(pont::Appel{"main", "token_get", Json::object()},
                            pont::Reponse([&](Resultat<Json> r) { recu = std::move(r); }));
    // Without this wait the count could be checked before the worker has reached the store.
    entre.wait();
    EXPECT_EQ(bureau_qui_attend.lectures_du_trousseau.load(), 1);
    // Released before the loop is run: the answer cannot arrive while the store is still holding
    // the read.
    qui_attend.libere.set_value();
    while (!recu && coquille.executer_la_boucle()) {
    }
    EXPECT_EQ(recu, nul);
    // The count is already back to zero when the answer has been delivered, so a page that has its
    // token no longer counts as waiting.
    EXPECT_EQ(bureau_qui_attend.lectures_du_trousseau.load(), 0);
}

// A missing token is null and not an error, both before the first write and after token_clear.
TEST_F(CommandesDuBureauTest, CycleDuJeton)
{
    EXPECT_EQ(appeler("token_get"), nul);
    EXPECT_EQ(appeler("token_set", {{"token", "abc.def"}}), nul);
    EXPECT_EQ(appeler("token_get"), Json("abc.def"));
    EXPECT_EQ(appeler("token_clear"), nul);
    EXPECT_EQ(appeler("token_get"), nul);

    // The same failure is treated in two ways: token_get turns it into null, while token_set and
    // token_clear hand the store's message to the page.
    coffre.indisponible = "coffre verrouille";
    EXPECT_EQ(appeler("token_get"), nul) << "token_get ne rapporte jamais d'erreur";
    EXPECT_EQ(appeler("token_set", {{"token", "x"}}), Resultat<Json>(Echec("coffre verrouille")));
    EXPECT_EQ(appeler("token_clear"), Resultat<Json>(Echec("coffre verrouille")));
}

TEST_F(CommandesDuBureauTest, Onboarding)
{
    EXPECT_EQ(appeler("onboarding_get"), Json(false));
    EXPECT_EQ(appeler("onboarding_set", {{"done", true}}), nul);
    EXPECT_EQ(appeler("onboarding_get"), Json(true));
    // A relative path counts as no path at all. The command then answers with an error rather than
    // false, although true was stored just before.
    memoire::fixer_la_variable("APPDATA", "relatif");
    EXPECT_EQ(appeler("onboarding_get"), Resultat<Json>(Echec("APPDATA indéfini")));
}

TEST_F(CommandesDuBureauTest, ErreursDArguments)
{
    struct Cas {
        const char* commande;
        Json args;
        const char* prefixe;
    };
    // Covers a missing key, a null and a wrong type: the string "true" is not taken for a boolean,
    // nor the number 1 for a string. Only the start of the message is compared, so the wording
    // after the command name may change.
    const Cas cas[] = {
        {"token_set", Json::object(), "invalid args `token` for command `token_set`: "},
        {"token_set", {{"token", nullptr}}, "invalid args `token` for command `token_set`: "},
        {"onboarding_set", {{"done", "true"}}, "invalid args `done` for command `onboarding_set`: "},
        {"langue_des_menus", {{"langue", 1}}, "invalid args `langue` for command `langue_des_menus`: "},
        {"notifier", {{"titre", "t"}}, "invalid args `corps` for command `notifier`: "},
        {"notifier", {{"corps", "c"}}, "invalid args `titre` for command `notifier`: "},
        {"regler_demarrage", Json::object(), "invalid args `actif` for command `regler_demarrage`: "},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.commande);
        const auto r = appeler(c.commande, c.args);
        // Has to be an ASSERT, since error() on the next line is meaningful only for a failed
        // result.
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(c.prefixe)) << r.error();
    }
    // Arguments are checked before anything is done: after the refused calls nothing was written,
    // shown or registered.
    EXPECT_EQ(coffre.ecritures, 0);
    EXPECT_TRUE(notifications.montrees.empty());
    EXPECT_FALSE(demarrage.entree);
}

TEST_F(CommandesDuBureauTest, Notifier)
{
    // The markup is expected to come out exactly as it went in; the command neither strips nor
    // escapes it.
    EXPECT_EQ(appeler("notifier", {{"titre", "Bot hors ligne"}, {"corps", "<b>Mon bot</b> ne repond plus"}}), nul);
    ASSERT_EQ(notifications.montrees.size(), 1U);
    EXPECT_EQ(notifications.montrees[0],
              std::make_pair(std::string("Bot hors ligne"), std::string("<b>Mon bot</b> ne repond plus")));
    notifications.refus = "org.freedesktop.DBus.Error.ServiceUnknown: aucun serveur";
    EXPECT_EQ(appeler("notifier", {{"titre", "t"}, {"corps", "c"}}),
              Resultat<Json>(Echec("org.freedesktop.DBus.Error.ServiceUnknown: aucun serveur")));
}

TEST_F(CommandesDuBureauTest, DemarrageAvecLeSysteme)
{
    EXPECT_EQ(appeler("demarrage_actif"), Json(false));
    // Switched off by the user: writing the entry again approves it, and the answer is read back.
    demarrage.entree = true;
    // The entry exists but the user has switched it off, so demarrage_actif has to say false even
    // though entree is true.
    demarrage.coupee_par_l_utilisateur = true;
    EXPECT_EQ(appeler("demarrage_actif"), Json(false));
    EXPECT_EQ(appeler("regler_demarrage", {{"actif", true}}), Json(true));
    EXPECT_FALSE(demarrage.coupee_par_l_utilisateur);
    EXPECT_EQ(appeler("regler_demarrage", {{"actif", false}}), Json(false));
    EXPECT_FALSE(demarrage.entree);

    demarrage.refus_d_ecriture = "autostart: Permission denied";
    EXPECT_EQ(appeler("regler_demarrage", {{"actif", true}}), Resultat<Json>(Echec("autostart: Permission denied")));
    demarrage.refus_d_ecriture.reset();
    // Writing is allowed again, so the error can only come from the read-back that follows it. The
    // page gets that error, not the value it asked for.
    demarrage.refus_de_lecture = "fichier illisible";
    EXPECT_EQ(appeler("regler_demarrage", {{"actif", true}}), Resultat<Json>(Echec("fichier illisible")))
        << "l'erreur de la relecture";
    EXPECT_EQ(appeler("demarrage_actif"), Resultat<Json>(Echec("fichier illisible")));
}

TEST_F(CommandesDuBureauTest, LangueDesMenus)
{
    // The icon has to exist first, as the checks below read icones[0]. The refusal is set only
    // later because it would make the creation fail as well.
    ASSERT_TRUE(creer_le_plateau(plateau, coquille, [] {}));
    EXPECT_EQ(appeler("langue_des_menus", {{"langue", "en"}}), nul);
    EXPECT_EQ(plateau.icones[0].menu[0].texte, "Show Quillmoor");
    plateau.refus = "menu refuse";
    EXPECT_EQ(appeler("langue_des_menus", {{"langue", "fr"}}), Resultat<Json>(Echec("menu refuse")));
}

TEST_F(CommandesDuBureauTest, LiensDuLancement)
{
    EXPECT_EQ(appeler("deep-link:get_current"), Json::array());
    // recevoir takes the whole command line, program name first.
    liens.recevoir({"quillmoor", "brenvik://auth/callback?code=a.b"});
    EXPECT_EQ(appeler("deep-link:get_current"), Json::array({"brenvik://auth/callback?code=a.b"}));
    // Registering the scheme is the installation's business, never the page's.
    EXPECT_EQ(appeler("deep-link:register", {{"protocol", "brenvik"}}),
              Resultat<Json>(Echec("Command deep-link:register not allowed by ACL")));
}

// The platform commands the page's permission set grants are all answered;
// the one it does not grant is refused before anything runs.
TEST_F(CommandesDuBureauTest, LesCommandesDeLaPlateformeDuJeuPermis)
{
    memoire::Environnement env;
    env.fixer(memoire::variable_du_dossier_local, (temporaire.chemin() / "local").string());
    ASSERT_TRUE(creer_le_plateau(plateau, coquille, [] {}));
    // The system's folders (on Windows the known folders, whatever the variables say).
    const auto dossier_itinerant = dossier_itinerant_du_systeme("fr.brenvik.dashboard");
    const auto dossier_local_ = dossier_local("fr.brenvik.dashboard");
    // Both are dereferenced just below, so the test stops here if either folder could not be
    // found.
    ASSERT_TRUE(dossier_itinerant && dossier_local_);
    const std::string itinerant = dossier_itinerant->string();
    const std::string local = dossier_local_->string();
    struct Cas {
        const char* commande;
        Json args;
        Resultat<Json> attendue;
    };
    // A null path means the same as no path. In "a/./b/../fenetre.json" the "." vanishes and ".."
    // cancels "b", leaving a/fenetre.json inside the folder; "../autre" climbs out of it and
    // "/etc/passwd" is absolute, so both are refused.
    const Cas cas[] = {
        {"app:name", Json::object(), Echec("Command app:name not allowed by ACL")},
        {"app:bundle_type", Json::object(), Json(nullptr)},
        {"path:resolve_directory", {{"directory", "appData"}}, Json(itinerant)},
        {"path:resolve_directory", {{"directory", "appLocalData"}, {"path", nullptr}}, Json(local)},
        {"path:resolve_directory",
         {{"directory", "appData"}, {"path", "a/./b/../fenetre.json"}},
         Json((*dossier_itinerant / "a" / "fenetre.json").string())},
        {"path:resolve_directory", {{"directory", "appData"}, {"path", "../autre"}}, Echec("chemin hors du dossier")},
        {"path:resolve_directory",
         {{"directory", "appData"}, {"path", "/etc/passwd"}},
         Echec("chemin hors du dossier")},
        {"path:resolve_directory", {{"directory", "Home"}}, Echec("dossier inconnu : \"Home\"")},
        {"path:resolve_directory", Json::object(),
         Echec("invalid args `directory` for command `path:resolve_directory`: command path:resolve_directory "
               "missing required key directory")},
        {"tray:set_tooltip", {{"id", "main"}, {"tooltip", "Quillmoor : 2 bots"}}, Json(nullptr)},
        {"tray:set_tooltip", {{"id", "autre"}, {"tooltip", "x"}}, Echec("icone de plateau introuvable : autre")},
    };
    for (const auto& c : cas) {
        // The inner parentheses build a std::string first; commande is a plain pointer and could
        // not be added to a literal.
        SCOPED_TRACE(c.commande + (" " + c.args.dump()));
        EXPECT_EQ(appeler(c.commande, c.args), c.attendue);
    }
    EXPECT_EQ(plateau.icones[0].bulle, "Quillmoor : 2 bots");
    // A null tooltip empties the bubble instead of being refused as a wrong type.
    EXPECT_EQ(appeler("tray:set_tooltip", {{"id", "main"}, {"tooltip", nullptr}}), nul);
    EXPECT_EQ(plateau.icones[0].bulle, "");
    // The package type is read at each call: the same command answered null in the table above.
    coquille.paquet = "deb";
    EXPECT_EQ(appeler("app:bundle_type"), Json("deb"));
}

} // namespace
} // namespace quillmoor

// The WebView2 view back end against the double of the engine: what it sets,
// what it serves under the pages' origin, what it does with the page's messages,
// navigations, new windows and permission requests.
#include "plateforme/windows/vue_webview2.hpp"
#include "windows/webview2/double.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

using plateforme::DemandeDeNavigation;
using plateforme::PageServie;
using plateforme::systeme::CrochetsDeLaVue;
using plateforme::systeme::VueWebView2;

// A plain window for the view to fill.
struct Fenetre {
    // The window is never made visible. 400 by 300 is its outer size, frame included, so the tests
    // compare the view's bounds with `GetClientRect` and not with these numbers.
    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"vue", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                  nullptr);
    ~Fenetre() { ::DestroyWindow(hwnd); }
};

// Members are destroyed in reverse order: the view goes first, while its window, the engine's
// double and the lists its hooks write to still exist. The hooks capture `this`, so a bench must
// stay where it was built.
struct Banc {
    essais::DoubleWebView2 moteur;
    Fenetre fenetre;
    std::vector<std::string> messages;
    std::vector<DemandeDeNavigation> demandes;
    std::vector<std::string> urls; // of `demandes`, which only borrow theirs
    std::vector<std::string> chemins;
    int premiers = 0;
    // The hook reads this rule through `this` at each call, so a test can replace it once the view
    // is made. By default it allows addresses under the pages' origin, as long as no new window is
    // asked for.
    std::function<bool(const DemandeDeNavigation&)> regle = [](const DemandeDeNavigation& d) {
        return !d.nouvelle_fenetre && d.url.starts_with("https://quillmoor.localhost/");
    };
    std::unique_ptr<VueWebView2> vue;

    // Whichever way the double creates, the controller has been delivered by the time this
    // constructor ends, so tests can raise events at once.
    explicit Banc(bool synchrone = false, bool pont = true) : moteur(synchrone)
    {
        CrochetsDeLaVue c;
        c.script_du_document = pont ? "window.pont = 1;" : "";
        c.pont = pont;
        c.message = [this](std::string adresse, std::optional<std::string> texte, plateforme::RenvoiAuPont renvoi) {
            // A missing text is recorded as "<rien>" but answered with nothing after "reponse ",
            // so a message without a text can be told from one whose text is empty. The reply is
            // sent from within the hook.
            messages.push_back(adresse + " " + texte.value_or("<rien>"));
            renvoi("reponse " + texte.value_or(""));
        };
        c.servir = [this](std::string_view chemin) -> std::optional<PageServie> {
            // Recorded before the lookup, so that paths answered with nothing, such as
            // "/absent.js", are seen too.
            chemins.emplace_back(chemin);
            // Static because the pages below hand over its address, which is still read after the
            // hook has returned.
            static const std::string corps = "body{}";
            if (chemin == "/index.html") {
                // This page fills `corps_reecrit` and leaves `corps` unset; the two others do the
                // reverse, so both ways of giving a body are exercised.
                return PageServie{.cle = "/index.html",
                                  .type_mime = "text/html",
                                  .corps_reecrit = "<p>nonce</p>",
                                  .politique = "default-src 'self'"};
            }
            if (chemin == "/style.css") {
                return PageServie{.cle = "/style.css", .type_mime = "text/css", .corps = &corps};
            }
            if (chemin == "/injection") {
                return PageServie{.cle = "/injection",
                                  .type_mime = "text/html",
                                  .corps = &corps,
                                  .politique = "default-src 'self'\r\nSet-Cookie: a=b"};
            }
            return std::nullopt;
        };
        c.navigation = [this](const DemandeDeNavigation& d) {
            // Both lists grow in step: `urls[2]` is the address of `demandes[2]`, still readable
            // after the event.
            urls.emplace_back(d.url);
            demandes.push_back(d);
            return regle(d);
        };
        c.premier_chargement = [this] { ++premiers; };
        vue = VueWebView2::creer(moteur.environnement(), fenetre.hwnd, "https://quillmoor.localhost/index.html",
                                 std::move(c));
        // A deferred creation leaves `creer` with a view that is not ready yet; it becomes so when
        // the double calls the waiting handler. In the synchronous case that call took place
        // inside `creer`.
        if (!synchrone) {
            EXPECT_FALSE(vue->prete());
            moteur.finir_la_creation();
        }
    }
};

// Builds its view without the bench, which would finish the creation before the test could send a
// script. Both kinds of creation must leave the same journal.
TEST(VueWebView2, LaVueEstRegleeAvantSaPremierePage)
{
    // In the synchronous pass the engine's answer comes back before `creer` has returned, so the
    // back end must have all it needs in place before it asks for the controller.
    for (const bool synchrone : {false, true}) {
        SCOPED_TRACE(synchrone ? "creation synchrone" : "creation differee");
        essais::DoubleWebView2 moteur(synchrone);
        Fenetre fenetre;
        CrochetsDeLaVue c;
        c.script_du_document = "window.pont = 1;";
        c.pont = true;
        auto vue = VueWebView2::creer(moteur.environnement(), fenetre.hwnd, "https://quillmoor.localhost/index.html",
                                      std::move(c));
        // Scripts sent before the engine has made the view run once it has.
        ASSERT_TRUE(vue->executer_un_script("avant()"));
        // Deferred, the script is still waiting and both sides are true; synchronous, it has
        // already run and both are false.
        EXPECT_EQ(moteur.journal().scripts_executes.empty(), !synchrone);
        // Does nothing in the synchronous pass, where the handler has already been called and let
        // go.
        moteur.finir_la_creation();
        ASSERT_TRUE(vue->prete());
        EXPECT_EQ(moteur.creations_demandees(), 1);
        EXPECT_EQ(moteur.fenetre_de_la_vue(), fenetre.hwnd);

        const auto& j = moteur.journal();
        // The bridge runs in the view's own frame, on the pages' origin only:
        // WebView2 runs these scripts in every frame, the payment page's too.
        EXPECT_EQ(j.scripts_du_document,
                  std::vector<std::string>{"if (window === window.top && window.location.origin === "
                                           "'https://quillmoor.localhost') {\nwindow.pont = 1;\n}"});
        // The double records the filter without applying it; the table of requests further down
        // checks how the back end itself tells its origin from others.
        EXPECT_EQ(j.filtres, std::vector<std::string>{"https://quillmoor.localhost/*"});
        EXPECT_EQ(j.navigations, std::vector<std::string>{"https://quillmoor.localhost/index.html"});
        EXPECT_EQ(j.scripts_executes, std::vector<std::string>{"avant()"});
        // `at` throws for a setting that was never written, so these checks also require the back
        // end to set each one and not rely on the engine's default.
        EXPECT_TRUE(j.reglages.at("IsWebMessageEnabled"));
        // Ctrl+F and the other browser keys reach the page.
        EXPECT_FALSE(j.reglages.at("AreBrowserAcceleratorKeysEnabled"));
        EXPECT_FALSE(j.reglages.at("AreDevToolsEnabled"));
        EXPECT_FALSE(j.reglages.at("AreHostObjectsAllowed"));
        EXPECT_TRUE(j.visible);
        RECT zone{};
        ::GetClientRect(fenetre.hwnd, &zone);
        EXPECT_EQ(j.bornes.right, zone.right);
        EXPECT_EQ(j.bornes.bottom, zone.bottom);
        // Empty means that no background colour was ever set, not that some default was.
        EXPECT_FALSE(j.fond.has_value());
    }
}

// Leaves `pont` and `script_du_document` at their defaults. The journal must then hold no document
// script at all, not even the origin test wrapped around an empty one.
TEST(VueWebView2, UneVueSansPontNeRecoitAucunMessageEtUneTransparenteNAPasDeFond)
{
    essais::DoubleWebView2 moteur;
    Fenetre fenetre;
    CrochetsDeLaVue c;
    c.transparente = true;
    auto vue = VueWebView2::creer(moteur.environnement(), fenetre.hwnd, "https://quillmoor.localhost/lancement.html",
                                  std::move(c));
    moteur.finir_la_creation();
    const auto& j = moteur.journal();
    EXPECT_FALSE(j.reglages.at("IsWebMessageEnabled"));
    EXPECT_TRUE(j.scripts_du_document.empty());
    ASSERT_TRUE(j.fond.has_value());
    // Alpha 0 is full transparency; the other channels make no difference then.
    EXPECT_EQ(j.fond->A, 0);
}

TEST(VueWebView2, UnEchecDuMoteurEstDitEtNeBloquePasLeLancement)
{
    essais::DoubleWebView2 moteur;
    Fenetre fenetre;
    int premiers = 0;
    CrochetsDeLaVue c;
    c.premier_chargement = [&] { ++premiers; };
    auto vue = VueWebView2::creer(moteur.environnement(), fenetre.hwnd, "https://quillmoor.localhost/index.html",
                                  std::move(c));
    // The handler receives the failure with a null controller.
    moteur.finir_la_creation(E_FAIL);
    EXPECT_FALSE(vue->prete());
    ASSERT_TRUE(vue->erreur().has_value());
    EXPECT_NE(vue->erreur()->find("vue web impossible"), std::string::npos);
    // Before the creation ends a script is accepted and kept; once it has failed there is nothing
    // left to run it, so it is refused.
    EXPECT_FALSE(vue->executer_un_script("1"));
    // The hook is called once although no page was loaded, so that whoever waits for the first
    // load is released.
    EXPECT_EQ(premiers, 1);
}

// One request and what must come of it. When `statut` is empty the loop stops before `entetes` and
// `corps`, which then count for nothing.
struct CasDeRequete {
    const char* uri;
    std::optional<int> statut; // nothing: left to the engine
    const char* chemin_servi;  // what the shell was asked, "" for nothing
    const char* entetes;
    const char* corps;
};

TEST(VueWebView2, LesPagesSontServiesSousLOrigineAvecLeurPolitiqueEnEntete)
{
    // The query and the fragment are cut before the shell is asked: "/style.css?v=2#haut" becomes
    // "/style.css". An address with no path is asked for as "/". Headers are compared as one
    // string, so their order and the absence of a final line break matter.
    const CasDeRequete cas[] = {
        {"https://quillmoor.localhost/index.html", 200, "/index.html",
         "Content-Type: text/html\r\nX-Content-Type-Options: nosniff\r\nContent-Security-Policy: default-src 'self'",
         "<p>nonce</p>"},
        {"https://quillmoor.localhost/style.css?v=2#haut", 200, "/style.css",
         "Content-Type: text/css\r\nX-Content-Type-Options: nosniff", "body{}"},
        {"https://quillmoor.localhost", 404, "/", "", ""},
        {"https://quillmoor.localhost/absent.js", 404, "/absent.js", "", ""},
        // A policy that would end its line and add a header of its own is not sent.
        {"https://quillmoor.localhost/injection", 404, "/injection", "", ""},
        // Other hosts, even ones that begin like it, are not the shell's.
        {"https://quillmoor.localhost.evil/index.html", std::nullopt, "", "", ""},
        {"https://quillmoor.localhost:8080/index.html", std::nullopt, "", "", ""},
        {"https://example.com/index.html", std::nullopt, "", "", ""},
    };
    for (const auto& k : cas) {
        SCOPED_TRACE(k.uri);
        // A new bench for each row, so that `chemins` holds this request's path alone.
        Banc banc;
        const auto reponse = banc.moteur.demander(k.uri);
        // Fatal on mismatch, since `*k.statut` is read below on the strength of the response being
        // there.
        ASSERT_EQ(reponse.has_value(), k.statut.has_value());
        // An empty `chemin_servi` stands for an empty list: the shell must not have been asked at
        // all.
        EXPECT_EQ(banc.chemins,
                  *k.chemin_servi == 0 ? std::vector<std::string>{} : std::vector<std::string>{k.chemin_servi});
        if (!reponse) {
            continue;
        }
        EXPECT_EQ(reponse->statut, *k.statut);
        EXPECT_EQ(reponse->entetes, k.entetes);
        EXPECT_EQ(reponse->corps, k.corps);
    }
}

struct CasDeMessage {
    const char* json;
    std::vector<std::string> recus;    // by the shell: "{source} {text}"
    std::vector<std::string> reponses; // posted back to the page
};

TEST(VueWebView2, LesMessagesDuPontMontentEtLeursReponsesRedescendentAvecLeurNumero)
{
    const std::string source = "https://quillmoor.localhost/index.html";
    const CasDeMessage cas[] = {
        {R"({"n":3,"texte":"{\"commande\":\"x\"}"})",
         {source + R"( {"commande":"x"})"},
         {R"({"n":3,"texte":"reponse {\"commande\":\"x\"}"})"}},
        {R"({"n":4,"texte":"\u00e9t\u00e9"})",
         {source + " \xc3\xa9t\xc3\xa9"},
         {"{\"n\":4,\"texte\":\"reponse \xc3\xa9t\xc3\xa9\"}"}},
        // Not a text: the shell hears it as such and answers it.
        {R"({"n":5,"texte":12})", {source + " <rien>"}, {R"({"n":5,"texte":"reponse "})"}},
        // Without a number no reply could reach a call: dropped unheard.
        {R"({"texte":"x"})", {}, {}},
        {R"({"n":-1,"texte":"x"})", {}, {}},
        {R"({"n":"1","texte":"x"})", {}, {}},
        {R"("texte seul")", {}, {}},
        {R"([1,2])", {}, {}},
        {"{\"n\":1,", {}, {}},
    };
    for (const auto& k : cas) {
        SCOPED_TRACE(k.json);
        Banc banc;
        banc.moteur.poster_un_message(source, k.json);
        EXPECT_EQ(banc.messages, k.recus);
        EXPECT_EQ(banc.moteur.journal().messages_postes, k.reponses);
    }
}

TEST(VueWebView2, ChaqueNavigationEstDemandeeALaRegle)
{
    Banc banc;
    // Allowed, in the view or in a frame: it goes on.
    EXPECT_TRUE(banc.moteur.naviguer("https://quillmoor.localhost/index.html", false));
    // The third argument sends the event to the frames' handler, which is subscribed apart from
    // the view's own.
    EXPECT_TRUE(banc.moteur.naviguer("https://quillmoor.localhost/cadre.html", true, true));
    // Refused: cancelled, wherever it was going.
    EXPECT_FALSE(banc.moteur.naviguer("https://example.com/", true));
    EXPECT_FALSE(banc.moteur.naviguer("https://example.com/cadre", false, true));
    // Fatal, because the lines below index into both lists.
    ASSERT_EQ(banc.urls.size(), 4U);
    EXPECT_EQ(banc.urls[2], "https://example.com/");
    EXPECT_TRUE(banc.demandes[2].geste);
    EXPECT_FALSE(banc.demandes[3].geste);
    // Navigation events are not reported as the main frame's, even those of the view itself;
    // `cadre_principal` is seen true in the next test, when content starts loading.
    for (const auto& d : banc.demandes) {
        EXPECT_FALSE(d.nouvelle_fenetre);
        EXPECT_FALSE(d.cadre_principal);
    }

    // A new window never opens, whatever the rule says; the rule hears of it.
    banc.regle = [](const DemandeDeNavigation&) { return true; };
    // True means that the back end marked the request as handled. Here it does so although the
    // rule has just said yes.
    EXPECT_TRUE(banc.moteur.nouvelle_fenetre("https://example.com/nouvelle", true));
    ASSERT_EQ(banc.demandes.size(), 5U);
    EXPECT_TRUE(banc.demandes[4].nouvelle_fenetre);
    EXPECT_TRUE(banc.demandes[4].geste);
    EXPECT_EQ(banc.urls[4], "https://example.com/nouvelle");
}

TEST(VueWebView2, UnePageRefuseeDansLeCadreDeLaVueLaRameneASaPremierePage)
{
    Banc banc;
    EXPECT_EQ(banc.premiers, 0);
    // The double does not follow navigations by itself: the test first sets the address the view
    // will read, then raises the loading event.
    banc.moteur.fixer_la_source("https://quillmoor.localhost/index.html");
    banc.moteur.commencer_le_chargement();
    EXPECT_EQ(banc.premiers, 1);
    EXPECT_EQ(banc.moteur.journal().navigations.size(), 1U);
    ASSERT_EQ(banc.demandes.size(), 1U);
    EXPECT_TRUE(banc.demandes[0].cadre_principal);

    banc.moteur.fixer_la_source("https://paiement.example/");
    // The rule refuses this address, so the view navigates to its first page again. That makes two
    // navigations in the journal, the one at creation and this one, while `premiers` stays at 1.
    banc.moteur.commencer_le_chargement();
    EXPECT_EQ(banc.premiers, 1);
    EXPECT_EQ(banc.moteur.journal().navigations, (std::vector<std::string>{"https://quillmoor.localhost/index.html",
                                                                           "https://quillmoor.localhost/index.html"}));
    // Still the refused address, since the double changes its source only when told to.
    EXPECT_EQ(banc.vue->adresse(), "https://paiement.example/");
}

TEST(VueWebView2, ToutePermissionEstRefusee)
{
    Banc banc;
    for (const auto sorte :
         {COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, COREWEBVIEW2_PERMISSION_KIND_CAMERA,
          COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
          COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION}) {
        // The double starts from the default state, so a denial can only come from the back end.
        // The unknown kind is in the list to show that refusal does not depend on recognising the
        // kind.
        EXPECT_EQ(banc.moteur.permission(sorte), COREWEBVIEW2_PERMISSION_STATE_DENY) << sorte;
    }
}

TEST(VueWebView2, LaVueSuitSaFenetreEtSeFermeAvecElle)
{
    Banc banc;
    ::SetWindowPos(banc.fenetre.hwnd, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    banc.vue->ajuster();
    RECT zone{};
    ::GetClientRect(banc.fenetre.hwnd, &zone);
    EXPECT_EQ(banc.moteur.journal().bornes.right, zone.right);
    banc.vue->montrer(false);
    EXPECT_FALSE(banc.moteur.journal().visible);
    banc.vue->donner_le_focus();
    EXPECT_EQ(banc.moteur.journal().focus, 1);
    // The double keeps its references to the handlers, so the message posted below still calls
    // them; they have to cope with a view that no longer exists.
    banc.vue.reset();
    EXPECT_TRUE(banc.moteur.journal().fermee);
    // The engine's events after the view has gone reach nothing.
    banc.moteur.poster_un_message("https://quillmoor.localhost/index.html", R"({"n":1,"texte":"x"})");
    EXPECT_TRUE(banc.messages.empty());
}

} // namespace
} // namespace quillmoor

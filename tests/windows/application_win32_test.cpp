// The Win32 application: the window contract every back end keeps, the loop
// (work from other threads, timers, the exit status), and the views it gives its
// windows, against the double of the engine.
#include "contrats/boucle.hpp"
#include "contrats/fenetres.hpp"
#include "plateforme/windows/application_win32.hpp"
#include "windows/webview2/double.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor {
namespace {

using plateforme::Crochets;
using plateforme::TypeEvenementFenetre;

// The minimum size equals the initial size, so the window starts exactly on its lower limit. The
// geometry check relies on this, and finds the native window by the title "Contrat".
plateforme::ReglagesDesFacilites reglages_du_contrat()
{
    // One single-instance name per test process: runs side by side never meet.
    return plateforme::ReglagesDesFacilites{
        .nom_du_produit = "Contrat",
        .identifiant = fmt::format("fr.brenvik.contrat.{}", ::GetCurrentProcessId()),
        .nom_au_demarrage = "Contrat",
        .fenetre_principale = {.label = "main",
                               .contenu = "index.html",
                               .titre = "Contrat",
                               .largeur = 860,
                               .hauteur = 640,
                               .largeur_min = 860,
                               .hauteur_min = 640},
    };
}

// The engine's environment, given at once as the real one is given later.
plateforme::systeme::FabriqueDEnvironnement du_double(essais::DoubleWebView2& moteur)
{
    // Answers inside the call itself. The engine is held by reference, so it has to outlive the
    // application: every test declares it first.
    return [&moteur](std::function<void(Resultat<ICoreWebView2Environment*>)> fait) { fait(moteur.environnement()); };
}

// Runs the application as if started with no arguments: argc is 1 and argv ends with a null
// pointer. Both buffers are writable and live until the loop has ended, since executer returns
// only then.
Resultat<int> executer(plateforme::Application& application, Crochets crochets)
{
    std::string programme = "quillmoor-contrat";
    std::vector<char*> argv{programme.data(), nullptr};
    return application.executer(1, argv.data(), std::move(crochets));
}

// Bench handed to the shared contract suites. moteur_ is declared before application_ because the
// factory refers to it, and reverse destruction then ends the application while the engine still
// exists.
class BancWin32 final : public contrats::BancDesFenetres {
public:
    plateforme::Application& application() override { return *application_; }

private:
    essais::DoubleWebView2 moteur_{true};
    std::unique_ptr<plateforme::Application> application_ =
        plateforme::systeme::creer_application_win32(reglages_du_contrat(), du_double(moteur_));
};

using contrats::ContratDesFenetres;
// The lambda builds a new bench on each call, so a test can have its own application and no window
// state is carried over.
INSTANTIATE_TEST_SUITE_P(Win32, ContratDesFenetres,
                         ::testing::Values(contrats::DosDesFenetres{"win32",
                                                                    [] { return std::make_unique<BancWin32>(); }}),
                         contrats::nom_du_dos);
using contrats::ContratDeLaBoucle;
// The loop contract runs on the same kind of bench as the window contract; only the suite differs.
INSTANTIATE_TEST_SUITE_P(Win32, ContratDeLaBoucle,
                         ::testing::Values(contrats::DosDesFenetres{"win32",
                                                                    [] { return std::make_unique<BancWin32>(); }}),
                         contrats::nom_du_dos);

// A timer comes after work another thread posted later: it waits for its delay
// (what work posted from other threads does is the loop contract's).
TEST(ApplicationWin32, UnDelaiVientApresLeTravailConfieEnsuite)
{
    essais::DoubleWebView2 moteur(true);
    auto application = plateforme::systeme::creer_application_win32(reglages_du_contrat(), du_double(moteur));
    // No lock guards this vector: it is written by tasks that should all run on the loop thread,
    // and read after the loop has ended and the worker is joined. hors_du_fil tells whether that
    // rule was kept.
    std::vector<int> ordre;
    std::atomic<bool> hors_du_fil{false};
    // Declared after the application and the results it uses, so on an early exit from the test
    // the thread is joined before they are destroyed.
    std::jthread ouvrier;
    Crochets crochets;
    crochets.installation = [&]() -> Resultat<void> {
        // The hook runs on the loop thread, so this is the identity that each task is compared
        // with.
        const auto fil = std::this_thread::get_id();
        ouvrier = std::jthread([&, fil] {
            // The timer is requested before any of the 100 tasks, yet has to run after them all.
            // It also ends the loop, so a timer that fired too early would leave fewer than 101
            // entries.
            application->apres(std::chrono::milliseconds(20), [&, fil] {
                hors_du_fil = hors_du_fil || std::this_thread::get_id() != fil;
                ordre.push_back(-1);
                application->sortir(7);
            });
            for (int i = 0; i < 100; ++i) {
                // i is captured by value, so each task keeps its own number once the worker's loop
                // has moved on.
                application->sur_la_boucle([&, i, fil] {
                    hors_du_fil = hors_du_fil || std::this_thread::get_id() != fil;
                    ordre.push_back(i);
                });
            }
        });
        return {};
    };
    const auto statut = executer(*application, std::move(crochets));
    ouvrier.join();
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_EQ(*statut, 7);
    EXPECT_FALSE(hors_du_fil);
    // 100 posted tasks and one timer. The size is checked first because the loop below indexes up
    // to 99.
    ASSERT_EQ(ordre.size(), 101U);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ordre[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(ordre.back(), -1);
}

TEST(ApplicationWin32, LaPrincipaleSeuleALePontEtLesAutresVuesAttendentSaPage)
{
    essais::DoubleWebView2 moteur; // the engine answers when the test says
    auto application = plateforme::systeme::creer_application_win32(reglages_du_contrat(), du_double(moteur));
    Crochets crochets;
    // The two hooks return short readable scripts, so what the engine received can be compared as
    // text.
    crochets.script_du_pont = [](std::string_view jeton) { return fmt::format("pont('{}')", jeton); };
    crochets.script_d_evenement = [](std::string_view evenement, std::string_view charge) {
        return fmt::format("evenement('{}', {})", evenement, charge);
    };
    std::vector<std::string> adresses;
    crochets.installation = [&]() -> Resultat<void> {
        // The main view has already been requested when the hook runs, but the engine has not
        // delivered it. The next checks depend on that gap.
        EXPECT_EQ(moteur.creations_demandees(), 1);
        // Before its view exists, the main window shows its first page and takes events.
        EXPECT_EQ(application->adresse_actuelle("main"), "https://quillmoor.localhost/index.html");
        // The event has no view to go to yet. It is accepted and kept, then appears in
        // scripts_executes once the creation is finished.
        EXPECT_TRUE(application->emettre("main", "avant", "1"));
        moteur.finir_la_creation();
        const auto& j = moteur.journal();
        EXPECT_EQ(j.scripts_du_document.size(), 1U);
        // The newline before the call shows that the bridge is not the first thing in the document
        // script: other text comes before it in the same string.
        EXPECT_NE(j.scripts_du_document.front().find("\npont('"), std::string::npos);
        EXPECT_TRUE(j.reglages.at("IsWebMessageEnabled"));
        EXPECT_EQ(j.scripts_executes, std::vector<std::string>{"evenement('avant', 1)"});

        // A window that waits for the main page gets its view once that page starts.
        EXPECT_TRUE(application->creer_une_fenetre({.label = "lancement",
                                                    .page = "lancement.html",
                                                    .titre = "Quillmoor",
                                                    .taille_logique = {240, 240},
                                                    .transparente = true,
                                                    .decoree = false,
                                                    .apres_la_principale = true}));
        // The window exists but the count stays at 1: its view is held back until the main page
        // starts loading, which the next call triggers and which brings the count to 2.
        EXPECT_EQ(moteur.creations_demandees(), 1);
        moteur.commencer_le_chargement();
        EXPECT_EQ(moteur.creations_demandees(), 2);
        application->sortir(0);
        return {};
    };
    const auto statut = executer(*application, std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
}

// A missing engine does not stop the application: the window is there, scripts and events return
// errors, and the loop still ends with the status asked for.
TEST(ApplicationWin32, SansMoteurLesFenetresExistentEtLesScriptsEchouent)
{
    auto application = plateforme::systeme::creer_application_win32(
        reglages_du_contrat(), [](std::function<void(Resultat<ICoreWebView2Environment*>)> fait) {
            // The failure is reported at once, during the request, in the place where an
            // environment would have been given.
            fait(Echec("moteur web indisponible : essai"));
        });
    Crochets crochets;
    // Gives a usable script for any event, so the failure of emettre below comes from the missing
    // view.
    crochets.script_d_evenement = [](std::string_view, std::string_view) { return std::string("1"); };
    crochets.installation = [&]() -> Resultat<void> {
        EXPECT_TRUE(application->fenetre_existe("main"));
        const auto r = application->executer_un_script("main", "1");
        EXPECT_FALSE(r);
        EXPECT_FALSE(application->emettre("main", "x", "null"));
        application->sortir(0);
        return {};
    };
    const auto statut = executer(*application, std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_EQ(*statut, 0);
}

// Sizes are client areas, positions frames, both physical; the limits hold
// at once for a window already outside them; a hidden window keeps a maximize
// request without showing.
void verifier_la_geometrie(plateforme::Application& a)
{
    // A failed query becomes 0 and is caught by the next check, before any size is computed from
    // it.
    const double echelle = a.facteur_d_echelle("main").value_or(0);
    EXPECT_GT(echelle, 0);
    // Converts a logical length to pixels and drops the fraction: at a scale of 1.25, 650 becomes
    // 812.5 and then 812. Expected sizes have to round the same way as the application does.
    const auto physique = [&](std::uint32_t logique) { return static_cast<std::uint32_t>(logique * echelle); };
    // Built at its configured size, centred in the work area of its monitor.
    EXPECT_EQ(a.taille_interieure("main"), (plateforme::Taille{physique(860), physique(640)}));
    const auto moniteur = a.moniteur_de_la_fenetre("main");
    // Two questions in one: whether the query succeeded, and whether it found a monitor. Both have
    // to hold before the double dereference below.
    ASSERT_TRUE(moniteur && *moniteur);
    const auto etat = a.etat_de_la_fenetre("main");
    ASSERT_TRUE(etat);
    const auto& travail = (*moniteur)->zone_de_travail;
    // Centring uses the outer frame and the work area, not the client size. With a work area 1920
    // wide starting at 0 and a frame of 876, x is (1920 - 876) / 2 = 522.
    EXPECT_EQ(etat->cadre.x, travail.x + (travail.largeur - etat->cadre.largeur) / 2);
    EXPECT_EQ(etat->cadre.y, travail.y + (travail.hauteur - etat->cadre.hauteur) / 2);
    EXPECT_EQ(etat->titre, "Contrat");
    // The fallback is an empty list, so a failed query fails this check too.
    EXPECT_FALSE(a.liste_des_moniteurs().value_or(std::vector<plateforme::Moniteur>{}).empty());
    EXPECT_TRUE(a.moniteur_principal().value_or(std::nullopt).has_value());

    // The configured minimum holds, then a lower one lets it shrink.
    EXPECT_TRUE(a.fixer_la_taille_physique("main", {700, 500}));
    EXPECT_EQ(a.taille_interieure("main"), (plateforme::Taille{physique(860), physique(640)}));
    EXPECT_TRUE(a.fixer_la_taille_minimale("main", {400, 300}));
    EXPECT_TRUE(a.fixer_la_taille_physique("main", {700, 500}));
    EXPECT_EQ(a.taille_interieure("main"), (plateforme::Taille{700, 500}));
    // The same kind of request in logical units: the scale is applied by the application, so at
    // 1.5 a width of 900 gives 1350 pixels.
    EXPECT_TRUE(a.fixer_la_taille_logique("main", {900, 650}));
    EXPECT_EQ(a.taille_interieure("main"), (plateforme::Taille{physique(900), physique(650)}));
    // A negative x is kept as given: a frame may start left of the primary monitor's origin.
    EXPECT_TRUE(a.deplacer("main", {-8, 20}));
    EXPECT_EQ(a.position_exterieure("main"), (plateforme::Point{-8, 20}));

    // Limits: a window outside them is brought inside now.
    EXPECT_TRUE(a.fixer_la_taille_minimale("main", {1000, 700}));
    EXPECT_EQ(a.taille_interieure("main"), (plateforme::Taille{physique(1000), physique(700)}));
    EXPECT_TRUE(a.fixer_la_taille_maximale("main", plateforme::Taille{1000, 700}));
    // The minimum is lowered before the maximum drops to 800 x 600. Left at 1000 x 700 it would
    // exceed the maximum, and the two limits could not both hold.
    EXPECT_TRUE(a.fixer_la_taille_minimale("main", {400, 300}));
    EXPECT_TRUE(a.fixer_la_taille_maximale("main", plateforme::Taille{800, 600}));
    EXPECT_EQ(a.taille_interieure("main"), (plateforme::Taille{physique(800), physique(600)}));
    // Lifts the upper limit, so it does not constrain the maximize and full-screen checks that
    // follow.
    EXPECT_TRUE(a.fixer_la_taille_maximale("main", std::nullopt));

    EXPECT_TRUE(a.fixer_maximisable("main", false));
    // Reads the style from the native window, found by class and title, so the check does not
    // depend on what the application says about itself.
    EXPECT_EQ(::GetWindowLongPtrW(::FindWindowW(L"QuillmoorFenetre", L"Contrat"), GWL_STYLE) & WS_MAXIMIZEBOX, 0);
    EXPECT_TRUE(a.fixer_maximisable("main", true));

    // Hidden, maximized: it stays hidden, and shows maximized.
    EXPECT_TRUE(a.demander("main", plateforme::DemandeFenetre::maximiser));
    EXPECT_FALSE(a.etat_de_la_fenetre("main")->visible);
    EXPECT_TRUE(a.etat_de_la_fenetre("main")->maximisee);
    EXPECT_TRUE(a.demander("main", plateforme::DemandeFenetre::montrer));
    EXPECT_TRUE(a.etat_de_la_fenetre("main")->visible);
    EXPECT_TRUE(a.etat_de_la_fenetre("main")->maximisee);
    EXPECT_TRUE(a.demander("main", plateforme::DemandeFenetre::demaximiser));
    EXPECT_FALSE(a.etat_de_la_fenetre("main")->maximisee);

    // Full screen covers the monitor, and gives the window back as it was.
    const auto avant = a.etat_de_la_fenetre("main")->cadre;
    EXPECT_TRUE(a.fixer_plein_ecran("main", true));
    const auto plein = a.etat_de_la_fenetre("main");
    EXPECT_TRUE(plein->plein_ecran);
    // Compared with the monitor's whole area, not the work area used for centring: full screen
    // also covers the taskbar.
    EXPECT_EQ(plein->cadre.largeur, (*moniteur)->zone.largeur);
    EXPECT_EQ(plein->cadre.hauteur, (*moniteur)->zone.hauteur);
    EXPECT_TRUE(a.fixer_plein_ecran("main", false));
    const auto apres = a.etat_de_la_fenetre("main");
    EXPECT_FALSE(apres->plein_ecran);
    EXPECT_EQ(apres->cadre.x, avant.x);
    EXPECT_EQ(apres->cadre.largeur, avant.largeur);
    // The decorations have to come back as well as the position and the width.
    EXPECT_TRUE(apres->decoree);
}

TEST(ApplicationWin32, LaGeometrieEstCelleQuOnADemandee)
{
    essais::DoubleWebView2 moteur(true);
    auto application = plateforme::systeme::creer_application_win32(reglages_du_contrat(), du_double(moteur));
    Crochets crochets;
    crochets.installation = [&]() -> Resultat<void> {
        // The checks sit in a separate function so that a fatal assertion returns from that
        // function only. sortir is still called and the loop ends instead of running on.
        verifier_la_geometrie(*application);
        application->sortir(0);
        return {};
    };
    const auto statut = executer(*application, std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
}

} // namespace
} // namespace quillmoor

namespace quillmoor {
namespace {

// A restart starts the program at its path with that path alone: the first
// launch's arguments (a sign-in link already used) are not handed over again.
TEST(ApplicationWin32, UnRedemarrageLanceLeProgrammeASonCheminSeul)
{
    // The process id keeps parallel runs apart. The same name serves for the event and for the
    // text file.
    const std::string nom = fmt::format("quillmoor-relance-{}", ::GetCurrentProcessId());
    // Manual reset and not signalled at first: once set, the event stays set, so a relaunched
    // program that signals before the wait below begins is not missed.
    HANDLE evenement = ::CreateEventA(nullptr, TRUE, FALSE, nom.c_str());
    ASSERT_NE(evenement, nullptr);
    wchar_t temporaire[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temporaire);
    const std::filesystem::path fichier = std::filesystem::path(temporaire) / (nom + ".txt");
    // Process ids are reused, so a file left by an earlier run could otherwise be read as this
    // one's result.
    std::filesystem::remove(fichier);
    ::SetEnvironmentVariableW(L"QUILLMOOR_RELANCE", fichier.c_str());
    ::SetEnvironmentVariableA("QUILLMOOR_EVENEMENT", nom.c_str());

    const std::filesystem::path programme = QUILLMOOR_REDEMARREUR;
    // The first launch carries a link on purpose: it is what has to be absent from the command
    // line of the second. The string is not const because CreateProcessW may write into its
    // buffer.
    std::wstring ligne = L"\"" + programme.wstring() + L"\" brenvik://connexion?code=deja-servi";
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof(demarrage);
    PROCESS_INFORMATION pi{};
    // With a null environment the child inherits this process's variables, which is how it learns
    // the file and the event set just above.
    ASSERT_TRUE(::CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &demarrage, &pi));
    ::CloseHandle(pi.hThread);
    EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // Starts at a value other than 0, so a failed query of the exit code cannot pass for success.
    DWORD statut = 99;
    ::GetExitCodeProcess(pi.hProcess, &statut);
    ::CloseHandle(pi.hProcess);
    EXPECT_EQ(statut, 0U);
    // The program it started says so once it runs.
    ASSERT_EQ(::WaitForSingleObject(evenement, 60000), WAIT_OBJECT_0);
    ::CloseHandle(evenement);
    std::wifstream lu(fichier);
    std::wstring ligne_relancee;
    std::getline(lu, ligne_relancee);
    // The whole command line is compared: the quoted path and nothing after it. make_preferred
    // turns forward slashes into backslashes, the form expected from the relaunched program.
    EXPECT_EQ(ligne_relancee, L"\"" + std::filesystem::path(programme).make_preferred().wstring() + L"\"");
    // Closed first because Windows does not delete a file that this stream still holds open. The
    // removal takes an error code, so a leftover file does not fail the test.
    lu.close();
    std::error_code ignore;
    std::filesystem::remove(fichier, ignore);
}

} // namespace
} // namespace quillmoor

namespace quillmoor {
namespace {

// A later launch (a deep link the browser hands over) reaches the running
// application's hook on its loop thread, with its arguments.
TEST(ApplicationWin32, UnLancementSuivantArriveSurLaBoucle)
{
    // Kept in a variable because the launcher has to be given the same identifier as the running
    // application, or it would not find that instance.
    const auto reglages = reglages_du_contrat();
    essais::DoubleWebView2 moteur(true);
    auto application = plateforme::systeme::creer_application_win32(reglages, du_double(moteur));
    std::vector<std::string> recus;
    bool sur_le_fil = false;
    DWORD statut_du_lanceur = 99;
    Crochets crochets;
    // Stores what it receives and ends the loop with 0, which distinguishes this exit from the one
    // with 3 made by the timer below.
    crochets.deuxieme_lancement = [&](const std::vector<std::string>& arguments, const std::string&) {
        recus = arguments;
        sur_le_fil = application->sur_le_fil_de_la_boucle();
        application->sortir(0);
    };
    std::jthread attente;
    crochets.installation = [&]() -> Resultat<void> {
        // A safety net only: the launch ends the loop as soon as it arrives.
        application->apres(std::chrono::seconds(60), [&] { application->sortir(3); });
        ::SetEnvironmentVariableA("QUILLMOOR_INSTANCE", reglages.identifiant.c_str());
        const std::string lanceur = QUILLMOOR_LANCEUR;
        const std::wstring programme(lanceur.begin(), lanceur.end());
        std::wstring ligne = L"\"" + programme + L"\" brenvik://connexion?code=b";
        STARTUPINFOW demarrage{};
        demarrage.cb = sizeof(demarrage);
        PROCESS_INFORMATION pi{};
        // The child copies the environment when it is created. QUILLMOOR_INSTANCE is set just
        // before and cleared just after, so only this launcher receives it.
        const BOOL parti = ::CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            nullptr, &demarrage, &pi);
        ::SetEnvironmentVariableA("QUILLMOOR_INSTANCE", nullptr);
        if (parti == FALSE) {
            return Echec("lanceur non lance");
        }
        ::CloseHandle(pi.hThread);
        // The wait is on another thread because this hook runs on the loop thread, which has to be
        // free to receive the launch. The handle is captured by value since pi ends with the hook,
        // and the thread closes it.
        attente = std::jthread([&, processus = pi.hProcess] {
            ::WaitForSingleObject(processus, 60000);
            ::GetExitCodeProcess(processus, &statut_du_lanceur);
            ::CloseHandle(processus);
        });
        return {};
    };
    const auto statut = executer(*application, std::move(crochets));
    // The launcher's status is written by this thread, so it has to be joined before the value is
    // read.
    attente.join();
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_EQ(*statut, 0);
    EXPECT_EQ(statut_du_lanceur, 0U);
    EXPECT_TRUE(sur_le_fil);
    // The arguments arrive as the launcher's argv: its path first, without the quotes of the
    // command line, then the link unchanged.
    EXPECT_EQ(recus, (std::vector<std::string>{QUILLMOOR_LANCEUR, "brenvik://connexion?code=b"}));
}

} // namespace
} // namespace quillmoor

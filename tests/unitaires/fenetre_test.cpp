/*
 * Checks how the main window's placement is parsed, judged against the monitors, restored,
 * recorded and saved, and how the splash gives way to that window. The parsing, visibility and
 * conversion tests feed tables of cases to plain functions. The window tests share a fixture whose
 * in-memory shell logs geometry requests as text, so their order is asserted as well as their
 * values. Two clocks are moved by hand: horloge dates the moves, and coquille.avancer runs the
 * deferred work. Moves are recorded once fenetre_principale has been called, so most of the window
 * tests begin with it.
 */
#include "bureau/fenetre.hpp"
#include "bureau/place.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quillmoor {
namespace {

using namespace quillmoor::bureau;

namespace fs = std::filesystem;
using plateforme::Moniteur;

TEST(Place, LectureDeFenetreJson)
{
    // An empty attendue means that the text is refused as a whole: no row accepts a placement read
    // in part.
    struct Cas {
        const char* texte;
        std::optional<Place> attendue;
    };
    // Two forms are read: an object, whose keys may come in another order and whose unknown keys
    // are skipped, and an array of exactly five values in the order x, y, largeur, hauteur,
    // agrandie. Numbers must be integers within range: 4294967295 fits largeur and 4294967296 is
    // refused, as are 1.0 for x, -1 for a size and 0 for the boolean. Text after the closing brace
    // spoils the whole.
    const Cas cas[] = {
        {R"({"x":-8,"y":0,"largeur":1280,"hauteur":720,"agrandie":false})", Place{-8, 0, 1280, 720, false}},
        {R"({"agrandie":true,"hauteur":720,"largeur":1280,"y":5,"x":3,"autre":[1]})", Place{3, 5, 1280, 720, true}},
        {R"([10,20,300,400,true])", Place{10, 20, 300, 400, true}},
        {R"({"x":-2147483648,"y":2147483647,"largeur":4294967295,"hauteur":0,"agrandie":false})",
         Place{INT32_MIN, INT32_MAX, UINT32_MAX, 0, false}},
        {R"({"x":0,"y":0,"largeur":1,"hauteur":1})", std::nullopt},                        // agrandie missing
        {R"({"x":0,"x":1,"y":0,"largeur":1,"hauteur":1,"agrandie":false})", std::nullopt}, // key twice
        {R"({"x":2147483648,"y":0,"largeur":1,"hauteur":1,"agrandie":false})", std::nullopt},
        {R"({"x":0,"y":0,"largeur":-1,"hauteur":1,"agrandie":false})", std::nullopt},
        {R"({"x":0,"y":0,"largeur":4294967296,"hauteur":1,"agrandie":false})", std::nullopt},
        {R"({"x":1.0,"y":0,"largeur":1,"hauteur":1,"agrandie":false})", std::nullopt},
        {R"({"x":0,"y":0,"largeur":1,"hauteur":1,"agrandie":0})", std::nullopt},
        {R"([10,20,300,400])", std::nullopt},
        {R"([10,20,300,400,true,1])", std::nullopt},
        {R"("x")", std::nullopt},
        {"", std::nullopt},
        {R"({"x":0,"y":0,"largeur":1,"hauteur":1,"agrandie":false} x)", std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        EXPECT_EQ(lire_la_place(c.texte), c.attendue);
    }
}

TEST(Place, EcritureCompacteDansLOrdre)
{
    EXPECT_EQ(ecrire_la_place(Place{-8, 0, 1280, 720, false}),
              R"({"x":-8,"y":0,"largeur":1280,"hauteur":720,"agrandie":false})");
    // Round trip at the ends of the ranges, where a detour through a signed or narrower type would
    // change the width.
    EXPECT_EQ(lire_la_place(ecrire_la_place(Place{INT32_MIN, 7, UINT32_MAX, 1, true})),
              (Place{INT32_MIN, 7, UINT32_MAX, 1, true}));
}

TEST(Place, LectureDeLAncienFichier)
{
    struct Cas {
        const char* texte;
        std::optional<Place> attendue;
    };
    // When maximized is true, the corner comes from prev_x and prev_y, so -5,7 and not 10,20;
    // without them the row yields nothing. A maximized that is not a boolean counts as false and
    // the row survives, whereas a zero width, a fractional x or a missing height refuses it.
    const Cas cas[] = {
        {R"({"main":{"x":10,"y":20,"width":800,"height":600}})", Place{10, 20, 800, 600, false}},
        {R"({"main":{"x":10,"y":20,"prev_x":-5,"prev_y":7,"width":800,"height":600,"maximized":true}})",
         Place{-5, 7, 800, 600, true}},
        {R"({"main":{"x":10,"y":20,"width":800,"height":600,"maximized":"yes"}})", Place{10, 20, 800, 600, false}},
        {R"({"main":{"x":10,"y":20,"width":0,"height":600}})", std::nullopt},
        {R"({"main":{"x":10.5,"y":20,"width":800,"height":600}})", std::nullopt},
        {R"({"main":{"x":10,"y":20,"width":800,"height":600,"maximized":true}})", std::nullopt},
        {R"({"main":{"x":10,"y":20,"width":800}})", std::nullopt},
        {R"({"autre":{"x":10,"y":20,"width":800,"height":600}})", std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        EXPECT_EQ(lire_l_ancienne_place(c.texte), c.attendue);
    }
}

// Builds a monitor whose work area is 30 pixels shorter, taken off the top. Visibility uses the
// full zone and centring the work area, so the two have to differ for a mix-up to show.
Moniteur moniteur(int x, int y, int l, int h, double echelle = 1.0, bool principal = true)
{
    return Moniteur{.nom = "m",
                    .zone = {x, y, l, h},
                    .zone_de_travail = {x, y + 30, l, h - 30},
                    .echelle = echelle,
                    .principal = principal};
}

TEST(Place, VisibiliteParLesCoins)
{
    // The second screen lies to the left of the first, hence its negative x.
    const std::vector<Moniteur> ecrans{moniteur(0, 0, 1920, 1080), moniteur(-1280, 0, 1280, 1024, 1.0, false)};
    struct Cas {
        Place place;
        bool visible;
    };
    // One corner inside one monitor is enough. The left and top edges belong to a monitor, the
    // right and bottom ones do not: a window starting at x = 1920 is off the first screen, one
    // starting at x = -1280 is on the second. The last row spans y = 0 to 10, above the work area
    // that starts at 30, so it passes because the full zone is used.
    const Cas cas[] = {
        {{100, 100, 800, 600, false}, true},
        {{-2000, -500, 800, 600, false}, true},   // only the bottom-right corner is in the left monitor
        {{-3000, -3000, 800, 600, false}, false}, // all four corners outside
        {{1920, 0, 800, 600, false}, false},      // left edge on the right edge: outside
        {{1120, 1080, 800, 600, false}, false},   // top on the bottom edge: outside
        {{1119, 479, 801, 601, false}, true},     // corners inside up to the last pixel
        {{1920 - 800, 1080 - 600, 800, 600, false}, true},
        {{-1280, 0, 10, 10, false}, true}, // left and top edges inside
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::Message() << c.place.x << "," << c.place.y);
        EXPECT_EQ(place_visible(c.place, ecrans), c.visible);
    }
    // With no monitor at all, even a window at the origin is not visible.
    EXPECT_FALSE(place_visible(Place{0, 0, 10, 10, false}, {}));
}

TEST(Conversions, TronqueEtSature)
{
    // Fractions are cut towards zero, not rounded down. A value out of range stops at the nearest
    // bound; this has to be done by hand, since converting such a double straight to an integer is
    // undefined behaviour in C++.
    EXPECT_EQ(vers_i32(-1.9), -1);
    EXPECT_EQ(vers_i32(1.9), 1);
    EXPECT_EQ(vers_i32(1e12), INT32_MAX);
    EXPECT_EQ(vers_i32(-1e12), INT32_MIN);
    // NaN compares false with both bounds, so clamping alone would let it through to the
    // conversion.
    EXPECT_EQ(vers_i32(std::nan("")), 0);
    EXPECT_EQ(vers_u32(-5.0), 0U);
    EXPECT_EQ(vers_u32(1e12), UINT32_MAX);
    EXPECT_EQ(vers_u32(1319.99), 1319U);
    EXPECT_EQ(vers_u32(std::nan("")), 0U);
}

// Gives each test its own folder, shell, record and clock. Members are initialised in declaration
// order, and fenetrage comes last because it is built from the ones above it.
class FenetreTest : public ::testing::Test {
protected:
    FenetreTest()
    {
        // One unscaled screen: its work area is 1920x1050 from y = 30, which the expected centred
        // positions below are worked out from.
        coquille.moniteurs_joues = {moniteur(0, 0, 1920, 1080)};
        coquille.moniteur_de["main"] = 0;
    }

    // Binary mode keeps the bytes as given on every platform. The temporary stream closes at the
    // end of the statement, so the file is complete before the tested code opens it.
    void ecrire(const char* nom, std::string_view texte) { std::ofstream(dossier / nom, std::ios::binary) << texte; }
    // A missing file gives nullopt and an empty one an empty string; the tests that expect no file
    // at all depend on that difference.
    std::optional<std::string> lire(const char* nom)
    {
        std::ifstream f(dossier / nom, std::ios::binary);
        if (!f) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // The event carries no geometry. The frame and the flags are read from coquille, so a test
    // sets etats first and sends the event after.
    void evenement(plateforme::TypeEvenementFenetre type)
    {
        retenir_la_place(fenetrage, plateforme::EvenementFenetre{.label = "main", .type = type});
    }

    memoire::DossierTemporaire temporaire;
    fs::path dossier = temporaire.chemin();
    memoire::CoquilleMemoire coquille;
    Tenue tenue;
    // Moves when a test adds milliseconds to it. The delay during which early moves are ignored is
    // measured on this clock, not on the one that coquille.avancer drives.
    std::atomic<std::uint64_t> horloge{1'000'000};
    // The same coquille plays the windows, the views and the event loop, so one object holds what
    // the tests look at. Both lambdas read the fixture at the time of the call, so a change to
    // horloge is seen at once.
    Fenetrage fenetrage{
        .fenetres = coquille,
        .vues = coquille,
        .boucle = coquille,
        .tenue = tenue,
        .dossier = [this] { return std::optional(dossier); },
        .horloge = [this] { return horloge.load(); },
    };
};

TEST_F(FenetreTest, PremierLancementCentreEtMaximise)
{
    fenetre_principale(fenetrage);
    // Work area 1920 x 1050 from y = 30: (1920 - 1100) / 2, 30 + (1050 - 760) / 2.
    EXPECT_EQ(coquille.journal, (std::vector<std::string>{"redimensionnable main true", "maximisable main true",
                                                          "maximum main aucun", "minimum main 880x600",
                                                          "taille logique main 1100x760", "deplacer main 410,175"}));
    // Maximizing shows in the state and not among the six journal entries above.
    EXPECT_TRUE(coquille.etats["main"].maximisee);
    // Left maximized, a close request writes nothing: nothing was recorded yet.
    evenement(plateforme::TypeEvenementFenetre::fermeture_demandee);
    EXPECT_FALSE(lire("fenetre.json"));
}

TEST_F(FenetreTest, UnePlaceRetenueEstRendueAgrandieALaMesureDeLEchelle)
{
    // At scale 1.5 the logical minimum of 880x600 becomes 1320x900 physical pixels.
    coquille.etats["main"].echelle = 1.5;
    coquille.moniteurs_joues = {moniteur(0, 0, 2880, 1620, 1.5)};
    // The width 400 is under that minimum and is raised to 1320. The height 2000 is above 900 and
    // is kept, although the screen is 1620 high.
    ecrire("fenetre.json", R"({"x":100,"y":50,"largeur":400,"hauteur":2000,"agrandie":false})");
    fenetre_principale(fenetrage);
    EXPECT_EQ(coquille.journal.at(4), "deplacer main 100,50");
    EXPECT_EQ(coquille.journal.at(5), "taille physique main 1320x2000");
    // agrandie is false in the file, yet the window still comes up maximized.
    EXPECT_TRUE(coquille.etats["main"].maximisee);
}

TEST_F(FenetreTest, UnePlaceHorsDesEcransEstCentreeEtOubliee)
{
    ecrire("fenetre.json", R"({"x":-5000,"y":-5000,"largeur":1000,"hauteur":700,"agrandie":true})");
    fenetre_principale(fenetrage);
    // The position is dropped but the size is kept. It is applied before the move, since the
    // centre depends on it: (1920 - 1000) / 2 = 460 and 30 + (1050 - 700) / 2 = 205.
    EXPECT_EQ(coquille.journal.at(4), "taille physique main 1000x700");
    EXPECT_EQ(coquille.journal.at(5), "deplacer main 460,205");
    std::scoped_lock v(tenue.verrou);
    // An off-screen placement left in the record could be written back by the next save.
    EXPECT_FALSE(tenue.place);
}

TEST_F(FenetreTest, LAncienFichierSertQuandFenetreJsonEstIllisible)
{
    // agrandie is missing, so this file reads as nothing and the old one is consulted.
    ecrire("fenetre.json", R"({"x":1,"y":2,"largeur":1000,"hauteur":700})");
    const std::string ancien =
        R"({"main":{"x":10,"y":20,"prev_x":30,"prev_y":40,"width":1200,"height":800,"maximized":true}})";
    ecrire(".window-state.json", ancien);
    fenetre_principale(fenetrage);
    EXPECT_EQ(coquille.journal.at(4), "deplacer main 30,40");
    EXPECT_EQ(coquille.journal.at(5), "taille physique main 1200x800");
    // Once the first second is over, the save goes to fenetre.json in the new form: the rectangle
    // found in the old file, and agrandie true because the window is maximized at that moment.
    horloge += 2000;
    enregistrer_la_place(fenetrage);
    EXPECT_EQ(lire(".window-state.json"), ancien) << "the legacy file is never rewritten";
    EXPECT_EQ(lire("fenetre.json"), R"({"x":30,"y":40,"largeur":1200,"hauteur":800,"agrandie":true})");
}

TEST_F(FenetreTest, DeplacementsRetenusEtEnregistres)
{
    fenetre_principale(fenetrage);
    coquille.etats["main"].maximisee = false; // the user restores the window
    coquille.etats["main"].cadre = {200, 100, 1000, 700};
    evenement(plateforme::TypeEvenementFenetre::deplacee);
    EXPECT_FALSE(tenue.place) << "the shell's own moves in the first second are not recorded";

    // Exactly 1000 ms after the launch the move is accepted: the bound itself is already late
    // enough.
    horloge += 1000;
    evenement(plateforme::TypeEvenementFenetre::deplacee);
    coquille.etats["main"].minimisee = true;
    // If this frame were recorded, the next launch would start from a 10x10 window at the origin.
    coquille.etats["main"].cadre = {0, 0, 10, 10};
    evenement(plateforme::TypeEvenementFenetre::redimensionnee);
    EXPECT_EQ(tenue.place, (Place{200, 100, 1000, 700, false})) << "a move while minimized is not recorded";

    coquille.etats["main"].minimisee = false;
    // The frame still reads 10x10 at 0,0. Closing while maximized keeps the recorded 200,100 and
    // 1000x700 and changes agrandie alone.
    coquille.etats["main"].maximisee = true;
    evenement(plateforme::TypeEvenementFenetre::fermeture_demandee);
    EXPECT_EQ(lire("fenetre.json"), R"({"x":200,"y":100,"largeur":1000,"hauteur":700,"agrandie":true})");

    // Full-screen is not "maximized".
    coquille.etats["main"].plein_ecran = true;
    // Losing the focus saves as well. maximisee is still true here, but full-screen takes
    // precedence, so agrandie becomes false while the rectangle stays.
    evenement(plateforme::TypeEvenementFenetre::focus_perdu);
    EXPECT_EQ(lire("fenetre.json"), R"({"x":200,"y":100,"largeur":1000,"hauteur":700,"agrandie":false})");
}

// A placement that cannot be written (here a folder stands where the file
// beside it goes) says so on one line and leaves the previous file as it was.
TEST_F(FenetreTest, UnePlaceNonEcriteLeDitEtGardeLeFichierPrecedent)
{
    const std::string precedent = R"({"x":10,"y":20,"largeur":1000,"hauteur":700,"agrandie":false})";
    ecrire("fenetre.json", precedent);
    // The new content is first written under this name. A folder in its place makes that fail
    // whatever the user's rights, which read-only permissions would not.
    fs::create_directory(dossier / "fenetre.json.part");
    fenetre_principale(fenetrage);
    horloge += 2000;
    coquille.etats["main"].maximisee = false;
    coquille.etats["main"].cadre = {300, 200, 1200, 800};
    evenement(plateforme::TypeEvenementFenetre::deplacee);
    // Created after the launch and the move, so the one line counted comes from the close request.
    memoire::JournalDErreurs journal;
    evenement(plateforme::TypeEvenementFenetre::fermeture_demandee);
    const auto lignes = journal.lignes();
    ASSERT_EQ(lignes.size(), 1U);
    EXPECT_TRUE(lignes[0].starts_with("[fenetre] place non enregistree : ")) << lignes[0];
    EXPECT_EQ(lire("fenetre.json"), precedent);
    EXPECT_EQ(tenue.place, (Place{300, 200, 1200, 800, false})) << "the placement stays in memory";
}

TEST_F(FenetreTest, RienNEstRetenuHorsDuModePrincipal)
{
    // Well past the first second, so the missing call to fenetre_principale is what keeps the move
    // from being recorded.
    horloge += 5000;
    coquille.etats["main"].cadre = {200, 100, 1000, 700};
    evenement(plateforme::TypeEvenementFenetre::deplacee);
    evenement(plateforme::TypeEvenementFenetre::fermeture_demandee);
    enregistrer_la_place(fenetrage);
    EXPECT_FALSE(tenue.place);
    EXPECT_FALSE(lire("fenetre.json"));
}

TEST_F(FenetreTest, LEntreeEnregistrePuisRemetLaGeometrieDEntree)
{
    fenetre_entree(fenetrage);
    EXPECT_TRUE(coquille.journal.empty()) << "outside the main mode the window keeps its geometry";

    fenetre_principale(fenetrage);
    fenetre_principale(fenetrage);
    EXPECT_EQ(coquille.journal.size(), 6U) << "a second fenetre_principale does nothing";
    coquille.journal.clear();
    horloge += 2000;
    coquille.etats["main"].maximisee = false;
    // No move event follows. fenetre_entree has to pick up the current frame itself before it
    // shrinks the window, or this position would be lost.
    coquille.etats["main"].cadre = {300, 200, 1200, 800};
    fenetre_entree(fenetrage);
    EXPECT_EQ(lire("fenetre.json"), R"({"x":300,"y":200,"largeur":1200,"hauteur":800,"agrandie":false})");
    // The minimum goes first: the main mode left it 880 wide, above the new maximum of 860. The
    // centre is (1920 - 860) / 2 = 530 and 30 + (1050 - 640) / 2 = 235.
    EXPECT_EQ(coquille.journal, (std::vector<std::string>{"minimum main 860x640", "maximum main 860x640",
                                                          "taille logique main 860x640", "redimensionnable main false",
                                                          "maximisable main false", "deplacer main 530,235"}));
    EXPECT_FALSE(tenue.principale);
}

TEST_F(FenetreTest, LEntreeAttendLaFinDuPleinEcran)
{
    fenetre_principale(fenetrage);
    coquille.etats["main"].plein_ecran = true;
    coquille.journal.clear();
    // The window manager takes its time: the entry geometry waits until the
    // window has left full-screen, then 1.2 s more.
    fenetre_entree(fenetrage);
    EXPECT_EQ(coquille.journal, std::vector<std::string>{"plein ecran main false"});
    coquille.etats["main"].plein_ecran = true; // still, as far as the window manager says
    coquille.avancer(std::chrono::milliseconds(500));
    EXPECT_EQ(coquille.journal.size(), 1U);
    // The window leaves full-screen at 500 ms. The look at 600 ms notices it and the geometry
    // follows 1200 ms later, at 1800 ms; at 1799 ms the journal still holds its single entry.
    coquille.etats["main"].plein_ecran = false;
    coquille.avancer(std::chrono::milliseconds(100) + std::chrono::milliseconds(1199));
    EXPECT_EQ(coquille.journal.size(), 1U);
    coquille.avancer(std::chrono::milliseconds(1));
    EXPECT_EQ(coquille.journal.back(), "deplacer main 530,235");
    // No look stays scheduled once the geometry has been applied.
    EXPECT_EQ(coquille.travaux_differes(), 0U);
}

TEST_F(FenetreTest, LaPrincipaleRevenueAvantLaFinDuPleinEcranGardeSaGeometrie)
{
    fenetre_principale(fenetrage);
    coquille.etats["main"].plein_ecran = true;
    fenetre_entree(fenetrage);
    // The entry geometry is still pending at this point. The deferred work has to check the mode
    // when it runs, or it would shrink the main window to 860x640.
    fenetre_principale(fenetrage);
    coquille.journal.clear();
    coquille.avancer(std::chrono::seconds(10));
    EXPECT_TRUE(coquille.journal.empty());
}

TEST_F(FenetreTest, LeLancementSeTermineUneSeuleFois)
{
    coquille.etats["main"].visible = false;
    ASSERT_TRUE(ouvrir_le_lancement(fenetrage));
    EXPECT_TRUE(coquille.fenetre_existe("lancement"));
    finir_le_lancement(fenetrage);
    // The second call must find the launch already over: one script and one show request in all.
    finir_le_lancement(fenetrage);
    EXPECT_TRUE(coquille.etats["main"].visible);
    ASSERT_EQ(coquille.scripts.size(), 1U);
    EXPECT_EQ(coquille.scripts[0].second, "document.documentElement.classList.add('fin')");
    // The splash closes 200 ms later, once its fade has run; the fallback then finds it over.
    coquille.avancer(std::chrono::milliseconds(199));
    EXPECT_TRUE(coquille.fenetre_existe("lancement"));
    coquille.avancer(std::chrono::milliseconds(1));
    EXPECT_FALSE(coquille.fenetre_existe("lancement"));
    // Runs past the 9 s fallback, which must neither send the script nor show main again.
    coquille.avancer(std::chrono::seconds(10));
    EXPECT_EQ(coquille.scripts.size(), 1U);
    const auto montrer = std::ranges::count(coquille.demandes, std::pair<std::string, plateforme::DemandeFenetre>{
                                                                   "main", plateforme::DemandeFenetre::montrer});
    EXPECT_EQ(montrer, 1);
}

TEST_F(FenetreTest, SansSplashLaFinDuLancementNeMontreRien)
{
    coquille.creation_en_echec = true;
    EXPECT_FALSE(ouvrir_le_lancement(fenetrage));
    coquille.etats["main"].visible = false;
    // With no splash open there is no launch to end, so the call leaves main hidden.
    finir_le_lancement(fenetrage);
    EXPECT_FALSE(coquille.etats["main"].visible);
}

// A page that waits for the credential store (its unlock prompt may be up) has
// drawn nothing: the fallback keeps the splash until the store has answered.
TEST_F(FenetreTest, LeSecoursAttendLeTrousseauPlutotQueMontrerUneFenetreVide)
{
    struct Cas {
        const char* nom;
        int reprises_retenues; // looks at the fallback that find the launch held
        std::chrono::milliseconds montree_a;
    };
    // The fallback looks at 9000 ms, then every 500 ms while it is held: three holds give 9000 + 3
    // * 500 = 10500.
    const std::vector<Cas> cas{
        {"nothing holds it", 0, std::chrono::milliseconds(9000)},
        {"held at 9 s only", 1, std::chrono::milliseconds(9500)},
        {"held for three looks", 3, std::chrono::milliseconds(10500)},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new shell for each row starts its time at zero, with no splash or pending work from
        // the row before.
        memoire::CoquilleMemoire coquille_du_cas;
        Tenue tenue_du_cas;
        Fenetrage f{.fenetres = coquille_du_cas,
                    .vues = coquille_du_cas,
                    .boucle = coquille_du_cas,
                    .tenue = tenue_du_cas,
                    .dossier = [] { return std::optional<std::filesystem::path>{}; }};
        int retenues = c.reprises_retenues;
        // Answers true for the first calls, as many as the row asks, then false. One look too many
        // or too few would shift the moment when main appears.
        f.lancement_retenu = [&retenues] { return retenues-- > 0; };
        coquille_du_cas.etats["main"].visible = false;
        ASSERT_TRUE(ouvrir_le_lancement(f));
        // Looking 1 ms before the expected time and then right at it pins the moment exactly.
        coquille_du_cas.avancer(c.montree_a - std::chrono::milliseconds(1));
        EXPECT_FALSE(coquille_du_cas.etats["main"].visible);
        EXPECT_TRUE(coquille_du_cas.fenetre_existe("lancement"));
        coquille_du_cas.avancer(std::chrono::milliseconds(1));
        EXPECT_TRUE(coquille_du_cas.etats["main"].visible);
    }
}

TEST_F(FenetreTest, LeSecoursDeNeufSecondesFinitLeLancement)
{
    coquille.etats["main"].visible = false;
    ASSERT_TRUE(ouvrir_le_lancement(fenetrage));
    // The fixture leaves lancement_retenu unset, and the fallback then ends the launch at its
    // first look.
    coquille.avancer(std::chrono::milliseconds(8999));
    EXPECT_FALSE(coquille.etats["main"].visible);
    coquille.avancer(std::chrono::milliseconds(1));
    EXPECT_TRUE(coquille.etats["main"].visible);
}

} // namespace
} // namespace quillmoor

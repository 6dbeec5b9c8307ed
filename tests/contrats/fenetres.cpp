// The cases of the windows contract; each back end's program instantiates them.
#include "contrats/fenetres.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::contrats {

using namespace std::chrono_literals;
using plateforme::DemandeFenetre;
using plateforme::TypeEvenementFenetre;

Resultat<int> ContratDesFenetres::executer(plateforme::Crochets crochets)
{
    std::string programme = "quillmoor-contrat";
    std::vector<char*> argv{programme.data(), nullptr};
    return application().executer(1, argv.data(), std::move(crochets));
}

namespace {

// A case whose awaited event never comes ends the loop rather than hanging.
constexpr auto garde = 20s;

} // namespace

TEST_P(ContratDesFenetres, EtatsDemandesEtFenetresInconnues)
{
    auto& c = application();
    bool verifie = false;
    plateforme::Crochets crochets;
    crochets.installation = [&]() -> Resultat<void> {
        // The main window exists, hidden; no other does.
        EXPECT_TRUE(c.fenetre_existe("main"));
        EXPECT_FALSE(c.fenetre_existe("inconnue"));
        const auto labels = c.fenetres();
        EXPECT_NE(std::ranges::find(labels, "main"), labels.end());
        const auto cachee = c.etat_de_la_fenetre("main");
        EXPECT_TRUE(cachee.has_value());
        EXPECT_FALSE(cachee.value_or(plateforme::EtatFenetre{.visible = true}).visible);

        // Show and hide reach the state at once.
        EXPECT_TRUE(c.demander("main", DemandeFenetre::montrer));
        EXPECT_TRUE(c.etat_de_la_fenetre("main")->visible);
        EXPECT_TRUE(c.demander("main", DemandeFenetre::cacher));
        EXPECT_FALSE(c.etat_de_la_fenetre("main")->visible);

        // A resizable flag set is the one read back.
        EXPECT_TRUE(c.fixer_redimensionnable("main", false));
        EXPECT_FALSE(c.etat_de_la_fenetre("main")->redimensionnable);
        EXPECT_TRUE(c.fixer_redimensionnable("main", true));
        EXPECT_TRUE(c.etat_de_la_fenetre("main")->redimensionnable);

        // A window that does not exist is an error for every call, never a crash.
        EXPECT_FALSE(c.demander("inconnue", DemandeFenetre::montrer));
        EXPECT_FALSE(c.demander("inconnue", DemandeFenetre::fermer));
        EXPECT_FALSE(c.etat_de_la_fenetre("inconnue"));
        EXPECT_FALSE(c.position_exterieure("inconnue"));
        EXPECT_FALSE(c.taille_interieure("inconnue"));
        EXPECT_FALSE(c.facteur_d_echelle("inconnue"));
        EXPECT_FALSE(c.fixer_la_taille_physique("inconnue", {400, 300}));
        EXPECT_FALSE(c.fixer_la_taille_logique("inconnue", {400, 300}));
        EXPECT_FALSE(c.fixer_la_taille_minimale("inconnue", {400, 300}));
        EXPECT_FALSE(c.fixer_la_taille_maximale("inconnue", std::nullopt));
        EXPECT_FALSE(c.deplacer("inconnue", {1, 2}));
        EXPECT_FALSE(c.fixer_redimensionnable("inconnue", true));
        EXPECT_FALSE(c.fixer_maximisable("inconnue", true));
        EXPECT_FALSE(c.fixer_plein_ecran("inconnue", true));
        EXPECT_FALSE(c.executer_un_script("inconnue", "1"));
        EXPECT_FALSE(c.emettre("inconnue", "evenement", "null"));
        EXPECT_FALSE(c.adresse_actuelle("inconnue"));

        // A new window with its label; a second with the same label is refused.
        const plateforme::NouvelleFenetre nouvelle{
            .label = "contrat",
            .page = "lancement.html",
            .titre = "Contrat",
            .taille_logique = {240, 240},
            .decoree = false,
            .dans_la_barre_des_taches = false,
        };
        EXPECT_TRUE(c.creer_une_fenetre(nouvelle));
        EXPECT_TRUE(c.fenetre_existe("contrat"));
        EXPECT_FALSE(c.creer_une_fenetre(nouvelle));
        verifie = true;
        c.sortir(0);
        return {};
    };
    const auto statut = executer(std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_EQ(*statut, 0);
    EXPECT_TRUE(verifie);
}

// A close request goes through the shell's hook, as the title bar's button
// does: the hook may keep the window (the main one only hides); otherwise the
// window ends, and the hook hears of it.
TEST_P(ContratDesFenetres, UneFermetureRefuseeGardeLaFenetreUneAutreLaDetruit)
{
    auto& c = application();
    std::vector<std::string> evenements;
    bool principale_restee = false;
    bool autre_partie = false;
    bool delai_depasse = false;
    plateforme::Crochets crochets;
    crochets.evenement_fenetre = [&](plateforme::EvenementFenetre& e) {
        if (e.type != TypeEvenementFenetre::fermeture_demandee && e.type != TypeEvenementFenetre::detruite) {
            return;
        }
        evenements.push_back(
            fmt::format("{} {}", e.label, e.type == TypeEvenementFenetre::detruite ? "detruite" : "fermeture"));
        e.empecher_la_fermeture = e.type == TypeEvenementFenetre::fermeture_demandee && e.label == "main";
        if (e.type == TypeEvenementFenetre::detruite && e.label == "autre") {
            // The window may still be ending while its hook runs: looked at once it has.
            c.sur_la_boucle([&] {
                principale_restee = c.fenetre_existe("main");
                autre_partie = !c.fenetre_existe("autre");
                c.sortir(0);
            });
        }
    };
    crochets.installation = [&]() -> Resultat<void> {
        EXPECT_TRUE(c.creer_une_fenetre({.label = "autre", .page = "lancement.html", .titre = "Autre"}));
        EXPECT_TRUE(c.demander("main", DemandeFenetre::montrer));
        EXPECT_TRUE(c.demander("main", DemandeFenetre::fermer));
        EXPECT_TRUE(c.demander("autre", DemandeFenetre::fermer));
        c.apres(garde, [&] {
            delai_depasse = true;
            c.sortir(0);
        });
        return {};
    };
    const auto statut = executer(std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_FALSE(delai_depasse) << fmt::format("{}", fmt::join(evenements, " ; "));
    EXPECT_TRUE(principale_restee);
    EXPECT_TRUE(autre_partie);
    EXPECT_EQ(evenements, (std::vector<std::string>{"main fermeture", "autre fermeture", "autre detruite"}));
}

// Sizes and positions asked for are the ones read back, in physical pixels at
// the window's own scale, once the window system has applied them (its events
// say when: a back end may apply them at once, and send none).
TEST_P(ContratDesFenetres, LaGeometrieDemandeeEstCelleRelue)
{
    auto& c = application();
    double e = 1.0;
    const auto physique = [&e](std::uint32_t logique) { return static_cast<std::uint32_t>(logique * e); };
    struct Attendu {
        plateforme::Taille taille;
        std::optional<plateforme::Point> coin;
    };
    std::vector<Attendu> etapes;
    std::size_t etape = 0;
    std::string relu;
    bool delai_depasse = false;
    // Asks for the step's geometry; the next step comes once it is read back.
    std::function<void()> demander;
    std::function<void()> relire = [&] {
        if (etape >= etapes.size()) {
            return;
        }
        const auto& attendu = etapes[etape];
        const auto taille = c.taille_interieure("main");
        const auto coin = c.position_exterieure("main");
        relu = fmt::format("etape {} : {}x{} en {},{}", etape, taille ? taille->largeur : 0,
                           taille ? taille->hauteur : 0, coin ? coin->x : -1, coin ? coin->y : -1);
        if (taille != attendu.taille || (attendu.coin && coin != *attendu.coin)) {
            return;
        }
        if (++etape == etapes.size()) {
            c.sortir(0);
            return;
        }
        demander();
    };
    demander = [&] {
        const auto& attendu = etapes[etape];
        EXPECT_TRUE(c.fixer_la_taille_physique("main", attendu.taille));
        if (attendu.coin) {
            EXPECT_TRUE(c.deplacer("main", *attendu.coin));
        }
        c.sur_la_boucle([&] { relire(); });
    };
    plateforme::Crochets crochets;
    crochets.evenement_fenetre = [&](plateforme::EvenementFenetre& evenement) {
        if (evenement.label == "main" && (evenement.type == TypeEvenementFenetre::redimensionnee ||
                                          evenement.type == TypeEvenementFenetre::deplacee)) {
            relire();
        }
    };
    crochets.installation = [&]() -> Resultat<void> {
        // Shown: some window systems take a window's functions only once it is.
        EXPECT_TRUE(c.demander("main", DemandeFenetre::montrer));
        const auto echelle = c.facteur_d_echelle("main");
        EXPECT_TRUE(echelle.has_value());
        e = echelle.value_or(1.0);
        EXPECT_GE(e, 1.0);

        // Limits are taken, and a maximum taken away.
        EXPECT_TRUE(c.fixer_la_taille_minimale("main", {860, 640}));
        EXPECT_TRUE(c.fixer_la_taille_maximale("main", plateforme::Taille{1200, 900}));
        EXPECT_TRUE(c.fixer_la_taille_maximale("main", std::nullopt));
        EXPECT_TRUE(c.fixer_maximisable("main", false));
        EXPECT_TRUE(c.fixer_maximisable("main", true));

        // The monitors can be listed (there may be none to list).
        EXPECT_TRUE(c.liste_des_moniteurs().has_value());
        EXPECT_TRUE(c.moniteur_principal().has_value());
        EXPECT_TRUE(c.moniteur_de_la_fenetre("main").has_value());

        // A logical size is the physical one at the window's scale.
        EXPECT_TRUE(c.fixer_la_taille_logique("main", {900, 700}));
        etapes = {
            {.taille = {physique(900), physique(700)},
             .coin =
                 plateforme::Point{static_cast<std::int32_t>(physique(40)), static_cast<std::int32_t>(physique(30))}},
            {.taille = {physique(960), physique(720)}, .coin = std::nullopt},
        };
        if (auto coin = etapes[0].coin; coin) {
            EXPECT_TRUE(c.deplacer("main", *coin));
        }
        c.sur_la_boucle([&] { relire(); });
        c.apres(garde, [&] {
            delai_depasse = true;
            c.sortir(0);
        });
        return {};
    };
    const auto statut = executer(std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_FALSE(delai_depasse) << relu;
    EXPECT_EQ(etape, etapes.size()) << relu;
}

// Delayed work, asked from the loop or from another thread, runs on the loop
// thread in the order its delays fall due.
TEST_P(ContratDesFenetres, LeTravailDiffereVientSurLaBoucleDansLOrdreDeSesDelais)
{
    auto& c = application();
    std::vector<int> ordre;
    bool hors_du_fil = false;
    bool delai_depasse = false;
    const auto noter = [&](int n) {
        return [&, n] {
            hors_du_fil = hors_du_fil || !c.sur_le_fil_de_la_boucle();
            ordre.push_back(n);
            if (ordre.size() == 4) {
                c.sortir(3);
            }
        };
    };
    plateforme::Crochets crochets;
    crochets.installation = [&]() -> Resultat<void> {
        c.apres(300ms, noter(3));
        c.apres(100ms, noter(1));
        c.apres(0ms, noter(0));
        std::jthread([&] { c.apres(200ms, noter(2)); }).join();
        c.apres(garde, [&] {
            delai_depasse = true;
            c.sortir(0);
        });
        return {};
    };
    const auto statut = executer(std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_FALSE(delai_depasse);
    EXPECT_EQ(*statut, 3);
    EXPECT_FALSE(hors_du_fil);
    EXPECT_EQ(ordre, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace quillmoor::contrats

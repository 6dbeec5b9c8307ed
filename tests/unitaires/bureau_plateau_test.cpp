/*
 * Exercises the tray icon: its creation, the gestures on it, and the change of its menu's
 * language, including a change asked for from another thread. The in-memory tray keeps the
 * callbacks given at creation, and the tests call them directly to play a click or a menu choice.
 * Their effects are then read from the in-memory shell or from a counter of quit requests. The
 * last test needs neither, as it compares the French and English text tables field by field.
 */
#include "bureau/plateau.hpp"
#include "coquille/garde.hpp"
#include "memoire/bureau_memoire.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quillmoor {
namespace {

using namespace quillmoor::bureau;
using namespace quillmoor::coquille;

using Genre = plateforme::ElementDeMenu::Genre;

// "afficher|-|quitter" with texts: the visible content of a tray menu.
std::string lire_le_menu(const plateforme::MenuDuPlateau& menu)
{
    std::string texte;
    for (const auto& e : menu) {
        // The bar is added only once there is text before it, so the result neither starts nor
        // ends with one.
        texte += texte.empty() ? "" : " | ";
        texte += e.genre == Genre::separateur ? std::string("---") : e.identifiant + "=" + e.texte;
    }
    return texte;
}

// The identifiers are the same in both languages, only the texts change: choices are recognised by
// identifier, so a change of language does not affect them.
constexpr const char* menu_francais = "afficher=Afficher Quillmoor | --- | quitter=Quitter Quillmoor";
constexpr const char* menu_anglais = "afficher=Show Quillmoor | --- | quitter=Quit Quillmoor";

// Starts with the main window hidden and minimised and with no icon; a test calls creer, or
// creates the icon itself when it needs another quit action.
class PlateauTest : public ::testing::Test {
protected:
    PlateauTest()
    {
        coquille.etats["main"].visible = false;
        coquille.etats["main"].minimisee = true;
    }

    void creer()
    {
        // The quit action only counts, so a test can check how often quitting was asked for
        // without anything closing.
        ASSERT_TRUE(creer_le_plateau(plateau, coquille, [this] { ++demandes_de_sortie; }));
        ASSERT_EQ(plateau.icones.size(), 1U);
    }
    // Valid only once an icon exists, since front() on an empty list is undefined.
    plateforme::IconeDuPlateau& icone() { return plateau.icones.front(); }

    memoire::CoquilleMemoire coquille;
    memoire::PlateauMemoire plateau;
    int demandes_de_sortie = 0;
};

TEST_F(PlateauTest, CreationEnFrancais)
{
    creer();
    EXPECT_EQ(icone().identifiant, "main");
    EXPECT_EQ(icone().bulle, "Quillmoor");
    EXPECT_EQ(lire_le_menu(icone().menu), menu_francais);
}

TEST_F(PlateauTest, ClicGaucheEtAfficherRamenentLaFenetreReduite)
{
    // The two lambdas have different types; wrapping each in std::function gives the list a single
    // element type.
    creer();
    for (const auto& geste : {std::function<void()>([&] { icone().clic_gauche(); }),
                              std::function<void()>([&] { icone().element_choisi("afficher"); })}) {
        // Reset at each turn, otherwise the second gesture would find the window already shown by
        // the first and prove nothing.
        coquille.etats["main"] = plateforme::EtatFenetre{.visible = false, .minimisee = true};
        geste();
        const auto& etat = coquille.etats["main"];
        EXPECT_TRUE(etat.visible && !etat.minimisee && etat.focus);
    }
    EXPECT_EQ(demandes_de_sortie, 0);
}

TEST_F(PlateauTest, ElementsDuMenu)
{
    creer();
    icone().element_choisi("quitter");
    EXPECT_EQ(demandes_de_sortie, 1);
    // Forgets earlier requests so that the final check sees only those caused by the unknown
    // identifiers. "Afficher" with a capital is one of them: the comparison is case-sensitive.
    coquille.demandes.clear();
    icone().element_choisi("autre");
    icone().element_choisi("Afficher");
    EXPECT_EQ(demandes_de_sortie, 1);
    EXPECT_TRUE(coquille.demandes.empty()) << "un identifiant inconnu ne fait rien";
}

TEST_F(PlateauTest, QuitterPasseParLaGardeQuandDesReglagesAttendent)
{
    GardeQuitter garde;
    garde.armee = true;
    // Here the quit action goes through the guard. With the guard armed, choosing "quitter" sends
    // one event to the page and records no exit.
    ASSERT_TRUE(creer_le_plateau(plateau, coquille, [&] { demander_a_quitter(coquille, garde, 1'000); }));
    plateau.icones.front().element_choisi("quitter");
    EXPECT_TRUE(coquille.sorties.empty()) << "la page decide";
    ASSERT_EQ(coquille.emissions.size(), 1U);
    EXPECT_EQ(coquille.emissions[0].evenement, "bureau:quitter");
}

TEST_F(PlateauTest, EchecDeCreation)
{
    plateau.refus = "pas de bus de session";
    EXPECT_EQ(creer_le_plateau(plateau, coquille, [] {}), Resultat<void>(Echec("pas de bus de session")));
}

TEST_F(PlateauTest, LangueDesMenus)
{
    struct Cas {
        const char* langue;
        const char* menu;
    };
    // Only the exact string "en" gives English; "EN", "en-US" and " en" fall back to French. The
    // "fr" row comes right after "en" and so also proves that the menu can change back.
    const Cas cas[] = {
        {"en", menu_anglais},     {"fr", menu_francais}, {"EN", menu_francais},      {"en-US", menu_francais},
        {"en_GB", menu_francais}, {"", menu_francais},   {"english", menu_francais}, {" en", menu_francais},
    };
    creer();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.langue);
        ASSERT_TRUE(langue_des_menus(plateau, coquille, c.langue));
        EXPECT_EQ(lire_le_menu(icone().menu), c.menu);
    }
}

TEST_F(PlateauTest, LangueSansIconeOuEnEchec)
{
    EXPECT_TRUE(langue_des_menus(plateau, coquille, "en")) << "sans icone, rien a faire";
    creer();
    // Set after creer, because the same refusal would make the creation fail.
    plateau.refus = "menu refuse";
    EXPECT_EQ(langue_des_menus(plateau, coquille, "en"), Resultat<void>(Echec("menu refuse")));
}

TEST_F(PlateauTest, LangueDepuisUnAutreFilPasseParLaBoucle)
{
    creer();
    // Written by the other thread and read only after join, which orders the two accesses.
    std::optional<Resultat<void>> resultat;
    std::thread autre([&] { resultat = langue_des_menus(plateau, coquille, "en"); });
    // The menu is rebuilt only once the event loop runs the work.
    EXPECT_EQ(lire_le_menu(icone().menu), menu_francais);
    // Keeps trying because the thread may not have queued its work yet, in which case the loop has
    // nothing to run.
    while (!coquille.executer_la_boucle()) {
    }
    // Has to follow the loop: the thread needs its work run here to get a result, so joining first
    // could wait forever.
    autre.join();
    ASSERT_TRUE(resultat && *resultat);
    EXPECT_EQ(lire_le_menu(icone().menu), menu_anglais);
}

TEST(TextesDesMenus, LesDeuxLanguesCompletes)
{
    // Every text is there in both languages, and only "Services" reads the same.
    const auto champs = [](const TextesDesMenus& t) {
        // The order matters, as the loop below finds "services" by its position, the second. A
        // text added to the structure is not checked until it is listed here too.
        return std::vector<std::string_view>{t.a_propos_de,
                                             t.services,
                                             t.masquer,
                                             t.masquer_les_autres,
                                             t.tout_afficher,
                                             t.quitter,
                                             t.edition,
                                             t.annuler,
                                             t.retablir,
                                             t.couper,
                                             t.copier,
                                             t.coller,
                                             t.tout_selectionner,
                                             t.presentation,
                                             t.plein_ecran,
                                             t.fenetre,
                                             t.reduire,
                                             t.fermer_la_fenetre,
                                             t.ouvrir,
                                             t.a_propos,
                                             t.afficher};
    };
    const auto fr = champs(textes_francais);
    const auto en = champs(textes_anglais);
    ASSERT_EQ(fr.size(), 21U);
    for (std::size_t i = 0; i < fr.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_FALSE(fr[i].empty());
        EXPECT_FALSE(en[i].empty());
        // True for i = 1 alone, which is "services"; an equal pair elsewhere would mean a text
        // left untranslated.
        EXPECT_EQ(fr[i] == en[i], i + 1 == 2);
    }
    // Compares addresses: the function returns a reference to the shared table, not a copy.
    EXPECT_EQ(&textes_des_menus("en"), &textes_anglais);
    EXPECT_EQ(&textes_des_menus("fr"), &textes_francais);
}

} // namespace
} // namespace quillmoor

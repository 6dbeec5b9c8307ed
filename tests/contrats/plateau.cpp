// The cases of the tray's contract.
#include "contrats/plateau.hpp"

#include <string_view>

namespace quillmoor::contrats {

using plateforme::ElementDeMenu;
using plateforme::IconeDuPlateau;
using plateforme::MenuDuPlateau;
using Genre = ElementDeMenu::Genre;

namespace {

MenuDuPlateau menu_francais()
{
    return {{Genre::texte, "afficher", "Afficher Quillmoor"},
            {Genre::separateur, {}, {}},
            {Genre::texte, "quitter", "Quitter Quillmoor"}};
}

MenuDuPlateau menu_anglais()
{
    return {{Genre::texte, "show", "Show Quillmoor"},
            {Genre::separateur, {}, {}},
            {Genre::texte, "quit", "Quit Quillmoor"}};
}

// What the icon's handlers heard, in order.
struct Vus {
    std::vector<std::string> evenements;

    IconeDuPlateau icone(std::string bulle = "Quillmoor", MenuDuPlateau menu = menu_francais())
    {
        return {
            .identifiant = "main",
            .bulle = std::move(bulle),
            .menu = std::move(menu),
            .clic_gauche = [this] { evenements.emplace_back("clic"); },
            .element_choisi = [this](std::string_view element) { evenements.emplace_back(element); },
        };
    }
};

} // namespace

TEST_P(ContratDuPlateau, UneIconeParIdentifiant)
{
    auto& plateau = banc().plateau();
    Vus vus;
    EXPECT_FALSE(plateau.existe("main"));
    ASSERT_EQ(plateau.creer(vus.icone()), Resultat<void>());
    EXPECT_TRUE(plateau.existe("main"));
    EXPECT_FALSE(plateau.existe("autre"));

    // A second icon of the same name is refused; the first stays.
    EXPECT_FALSE(plateau.creer(vus.icone("Autre", {{Genre::texte, "autre", "Autre"}})));
    EXPECT_TRUE(plateau.existe("main"));

    const Resultat<void> introuvable = Echec("icone de plateau introuvable : autre");
    EXPECT_EQ(plateau.remplacer_le_menu("autre", menu_anglais()), introuvable);
    EXPECT_EQ(plateau.changer_la_bulle("autre", "x"), introuvable);
    EXPECT_FALSE(plateau.existe("autre"));

    // What the desktop shows is still the first icon, with its own menu.
    banc().accueillir();
    if (const auto libelles = banc().libelles()) {
        EXPECT_EQ(*libelles, (std::vector<std::string>{"Afficher Quillmoor", "---", "Quitter Quillmoor"}));
    }
    if (const auto bulle = banc().bulle()) {
        EXPECT_EQ(*bulle, "Quillmoor");
    }
}

// A left click activates the icon; the other clicks do nothing (the menu is
// the desktop's to open, on the right button); a chosen item is told by its
// identifier, separators not being items.
TEST_P(ContratDuPlateau, ClicsEtElementsChoisis)
{
    Vus vus;
    ASSERT_TRUE(banc().plateau().creer(vus.icone()));
    banc().accueillir();

    banc().autres_clics();
    banc().cliquer();
    ASSERT_TRUE(banc().attendre([&] { return !vus.evenements.empty(); }));
    EXPECT_EQ(vus.evenements, std::vector<std::string>{"clic"});

    banc().choisir(0);
    ASSERT_TRUE(banc().attendre([&] { return vus.evenements.size() == 2; }));
    banc().choisir(1);
    ASSERT_TRUE(banc().attendre([&] { return vus.evenements.size() == 3; }));
    banc().cliquer();
    ASSERT_TRUE(banc().attendre([&] { return vus.evenements.size() == 4; }));
    EXPECT_EQ(vus.evenements, (std::vector<std::string>{"clic", "afficher", "quitter", "clic"}));
}

// A new menu, in another language, is the one shown and the one whose items
// are told; the same menu again changes nothing.
TEST_P(ContratDuPlateau, MenuRemplace)
{
    Vus vus;
    ASSERT_TRUE(banc().plateau().creer(vus.icone()));
    banc().accueillir();

    struct Cas {
        MenuDuPlateau menu;
        std::vector<std::string> libelles;
        std::string dernier;
    };
    const Cas cas[] = {
        {menu_anglais(), {"Show Quillmoor", "---", "Quit Quillmoor"}, "quit"},
        {menu_anglais(), {"Show Quillmoor", "---", "Quit Quillmoor"}, "quit"},
        {menu_francais(), {"Afficher Quillmoor", "---", "Quitter Quillmoor"}, "quitter"},
        {{{Genre::texte, "aide", "Aide & support"}, {Genre::texte, "fin", "Fin"}}, {"Aide & support", "Fin"}, "fin"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.dernier);
        ASSERT_EQ(banc().plateau().remplacer_le_menu("main", c.menu), Resultat<void>());
        if (const auto libelles = banc().libelles()) {
            EXPECT_EQ(*libelles, c.libelles);
        }
        vus.evenements.clear();
        banc().choisir(1);
        ASSERT_TRUE(banc().attendre([&] { return !vus.evenements.empty(); }));
        EXPECT_EQ(vus.evenements, std::vector<std::string>{c.dernier});
    }
}

// A new hover text is the one the desktop reads; an empty one or a long one too.
TEST_P(ContratDuPlateau, NouvelleBulle)
{
    Vus vus;
    ASSERT_TRUE(banc().plateau().creer(vus.icone()));
    banc().accueillir();
    for (const std::string& texte : {std::string("Quillmoor : 2 bots en ligne"), std::string(),
                                     std::string(100'000, 'x'), std::string("Quillmoor")}) {
        SCOPED_TRACE(texte.size());
        ASSERT_EQ(banc().plateau().changer_la_bulle("main", texte), Resultat<void>());
        if (const auto bulle = banc().bulle()) {
            EXPECT_EQ(*bulle, texte);
        }
    }
    EXPECT_TRUE(banc().plateau().existe("main"));
}

// A text that is not UTF-8 is refused, whole, and what the desktop shows stays
// as it was.
TEST_P(ContratDuPlateau, TexteHorsUtf8Refuse)
{
    auto& plateau = banc().plateau();
    Vus vus;
    const MenuDuPlateau invalide{{Genre::texte, "a", "Afficher"}, {Genre::texte, "b", "Qu\xC3\x28itter"}};
    const std::string raison = "texte invalide : pas de l'UTF-8";
    EXPECT_EQ(plateau.creer(vus.icone("Quill\xFFmoor")),
              Resultat<void>(Echec("icone du plateau impossible : bulle : " + raison)));
    EXPECT_EQ(plateau.creer(vus.icone("Quillmoor", invalide)),
              Resultat<void>(Echec("icone du plateau impossible : menu : element 2 : " + raison)));
    EXPECT_FALSE(plateau.existe("main"));

    ASSERT_EQ(plateau.creer(vus.icone()), Resultat<void>());
    banc().accueillir();
    EXPECT_EQ(plateau.changer_la_bulle("main", "Quill\xFFmoor"), Resultat<void>(Echec("bulle : " + raison)));
    EXPECT_EQ(plateau.remplacer_le_menu("main", invalide),
              Resultat<void>(Echec("menu du plateau impossible : element 2 : " + raison)));
    if (const auto bulle = banc().bulle()) {
        EXPECT_EQ(*bulle, "Quillmoor");
    }
    if (const auto libelles = banc().libelles()) {
        EXPECT_EQ(*libelles, (std::vector<std::string>{"Afficher Quillmoor", "---", "Quitter Quillmoor"}));
    }
    banc().choisir(1);
    ASSERT_TRUE(banc().attendre([&] { return !vus.evenements.empty(); }));
    EXPECT_EQ(vus.evenements, std::vector<std::string>{"quitter"});
}

// Once something on the desktop shows the icons, the tray says so, and a
// follower that heard a change heard it come.
TEST_P(ContratDuPlateau, LHoteEstVu)
{
    auto& plateau = banc().plateau();
    std::vector<bool> changements;
    plateau.suivre_l_hote([&](bool present) { changements.push_back(present); });
    Vus vus;
    ASSERT_TRUE(plateau.creer(vus.icone()));
    banc().accueillir();
    ASSERT_TRUE(banc().attendre([&] { return plateau.hote_present(); }));
    if (!changements.empty()) {
        EXPECT_TRUE(changements.back());
    }
}

} // namespace quillmoor::contrats

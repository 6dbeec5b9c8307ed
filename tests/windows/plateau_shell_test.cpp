// The tray and its balloons against the shell's notification area (wine's
// explorer under CI): the tray's and the notifications' contracts, and what only
// this back end does: icons the shell holds, the messages it sends about them,
// its "TaskbarCreated" broadcast, and what the page or a caller may get wrong.
#include "contrats/notifications.hpp"
#include "contrats/plateau.hpp"
#include "plateforme/windows/plateau_shell.hpp"

#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

using plateforme::ElementDeMenu;
using plateforme::IconeDuPlateau;
using plateforme::MenuDuPlateau;
using plateforme::systeme::classe_de_la_fenetre_du_plateau;
using plateforme::systeme::message_du_plateau;
using Genre = ElementDeMenu::Genre;

// The event loop's share: every waiting message to its window.
void pomper()
{
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) != 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
}

// The zone's window, found as the shell finds it: the one of its class on this thread.
HWND fenetre_du_plateau()
{
    HWND trouvee = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND f, LPARAM p) -> BOOL {
            std::wstring classe(64, L'\0');
            classe.resize(static_cast<std::size_t>(::GetClassNameW(f, classe.data(), 64)));
            if (classe == classe_de_la_fenetre_du_plateau) {
                *reinterpret_cast<HWND*>(p) = f;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&trouvee));
    return trouvee;
}

NOTIFYICONDATAW identite(HWND f, UINT numero)
{
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof(d);
    d.hWnd = f;
    d.uID = numero;
    return d;
}

// Whether the shell holds that icon: it changes nothing of one it has, and
// refuses one it has not.
bool dans_le_shell(HWND f, UINT numero)
{
    NOTIFYICONDATAW d = identite(f, numero);
    return ::Shell_NotifyIconW(NIM_MODIFY, &d) != 0;
}

// What the shell sends about icon `numero` (NOTIFYICON_VERSION_4: the event and
// the number in lParam, the point in wParam), then the keys the user presses
// while any menu it opened shows. Returns how many of those keys nothing read:
// all of them when no menu opened.
int depuis_le_shell(HWND f, UINT numero, UINT evenement, const std::vector<WPARAM>& touches = {})
{
    // Posted, not sent as the shell does, so that the keys follow it in the queue.
    ::PostMessageW(f, message_du_plateau, MAKEWPARAM(40, 30), MAKELPARAM(evenement, numero));
    for (const WPARAM touche : touches) {
        ::PostMessageW(f, WM_KEYDOWN, touche, 0);
    }
    // A menu the keys leave open would hold the test: it is closed after a while.
    const UINT_PTR garde = ::SetTimer(nullptr, 0, 20'000, [](HWND, UINT, UINT_PTR, DWORD) { ::EndMenu(); });
    MSG m;
    if (::PeekMessageW(&m, f, message_du_plateau, message_du_plateau, PM_REMOVE) != 0) {
        ::DispatchMessageW(&m);
    }
    ::KillTimer(nullptr, garde);
    int restantes = 0;
    while (::PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) != 0) {
        ++restantes;
    }
    pomper();
    return restantes;
}

// What the handlers of the icons saw, in order.
struct Vus {
    std::vector<std::string> evenements;

    IconeDuPlateau icone(std::string identifiant, MenuDuPlateau menu, std::string bulle = "Quillmoor")
    {
        return {
            .identifiant = identifiant,
            .bulle = std::move(bulle),
            .menu = std::move(menu),
            .clic_gauche = [this, identifiant] { evenements.push_back(identifiant + " clic"); },
            .element_choisi =
                [this, identifiant](std::string_view element) {
                    evenements.push_back(identifiant + " " + std::string(element));
                },
        };
    }

    std::vector<std::string> lire()
    {
        auto lus = std::move(evenements);
        evenements.clear();
        return lus;
    }
};

MenuDuPlateau menu_ordinaire()
{
    return {{Genre::texte, "afficher", "Afficher"}, {Genre::separateur, {}, {}}, {Genre::texte, "quitter", "Quitter"}};
}

// Runs the loop's share until `condition` holds; only a hang guard bounds it.
bool attendre_en_pompant(const std::function<bool()>& condition)
{
    for (;;) {
        pomper();
        if (condition()) {
            return true;
        }
        if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 60'000, QS_ALLINPUT) == WAIT_TIMEOUT) {
            return condition();
        }
    }
}

// The desktop's part played by what the shell would send the zone's window
// about its first icon, number 1; the shell lets nothing of a menu or a
// tooltip be read back.
class BancShell final : public contrats::BancDuPlateau {
public:
    ~BancShell() override { pomper(); }

    plateforme::Plateau& plateau() override { return *zone_.plateau; }
    bool attendre(const std::function<bool()>& condition) override { return attendre_en_pompant(condition); }
    // The shell is always there.
    void accueillir() override {}

    void cliquer() override { EXPECT_EQ(depuis_le_shell(fenetre_du_plateau(), 1, NIN_SELECT), 0); }
    void autres_clics() override
    {
        for (const UINT evenement : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONUP}) {
            EXPECT_EQ(depuis_le_shell(fenetre_du_plateau(), 1, evenement), 0) << evenement;
        }
    }
    // Down steps over the separators, from before the first item.
    void choisir(std::size_t rang) override
    {
        std::vector<WPARAM> touches(rang + 1, VK_DOWN);
        touches.push_back(VK_RETURN);
        EXPECT_EQ(depuis_le_shell(fenetre_du_plateau(), 1, WM_CONTEXTMENU, touches), 0);
    }

    std::optional<std::vector<std::string>> libelles() override { return std::nullopt; }
    std::optional<std::string> bulle() override { return std::nullopt; }

private:
    plateforme::systeme::ZoneDeNotification zone_ = plateforme::systeme::creer_zone_de_notification();
};

using contrats::ContratDuPlateau;
INSTANTIATE_TEST_SUITE_P(Shell, ContratDuPlateau,
                         ::testing::Values(contrats::DosDuPlateau{"shell",
                                                                  [] { return std::make_unique<BancShell>(); }}),
                         contrats::nom_du_dos_du_plateau);

// Balloons on the zone's icon, made first; a click on one is the shell's
// NIN_BALLOONUSERCLICK about that icon. The shell lets none be read back.
class BancBulles final : public contrats::BancDesNotifications {
public:
    BancBulles()
    {
        EXPECT_TRUE(zone_.plateau->creer({.identifiant = "main", .bulle = "Quillmoor", .menu = menu_ordinaire()}));
    }
    ~BancBulles() override { pomper(); }

    plateforme::Notifications& notifications() override { return *zone_.notifications; }
    bool attendre(const std::function<bool()>& condition) override { return attendre_en_pompant(condition); }
    std::optional<std::vector<contrats::NotificationMontree>> montrees() override { return std::nullopt; }
    void cliquer() override
    {
        ::PostMessageW(fenetre_du_plateau(), message_du_plateau, MAKEWPARAM(40, 30),
                       MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
    }

private:
    plateforme::systeme::ZoneDeNotification zone_ = plateforme::systeme::creer_zone_de_notification();
};

using contrats::ContratDesNotifications;
INSTANTIATE_TEST_SUITE_P(Shell, ContratDesNotifications,
                         ::testing::Values(contrats::DosDesNotifications{
                             "shell", [] { return std::make_unique<BancBulles>(); }}),
                         contrats::nom_du_dos_des_notifications);

class PlateauShell : public testing::Test {
protected:
    ~PlateauShell() override { pomper(); }

    plateforme::systeme::ZoneDeNotification zone = plateforme::systeme::creer_zone_de_notification();
    plateforme::Plateau& plateau = *zone.plateau;
    Vus vus;
};

TEST_F(PlateauShell, IconesCreeesDansLeShell)
{
    EXPECT_FALSE(plateau.existe("main"));
    ASSERT_EQ(plateau.creer(vus.icone("main", menu_ordinaire())), Resultat<void>());
    EXPECT_TRUE(plateau.existe("main"));
    EXPECT_FALSE(plateau.existe("second"));
    const HWND f = fenetre_du_plateau();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(dans_le_shell(f, 1));
    EXPECT_FALSE(dans_le_shell(f, 2));

    ASSERT_EQ(plateau.creer(vus.icone("second", {})), Resultat<void>());
    EXPECT_TRUE(plateau.existe("second"));
    EXPECT_TRUE(dans_le_shell(f, 2));

    EXPECT_EQ(plateau.creer(vus.icone("main", {})),
              Resultat<void>(Echec("icone du plateau impossible : main existe deja")));

    // Gone with the zone, from the shell too.
    zone = {};
    EXPECT_FALSE(dans_le_shell(f, 1));
    EXPECT_FALSE(dans_le_shell(f, 2));
}

// A hover text that is not UTF-8 is refused and the icon keeps its own.
TEST_F(PlateauShell, UneNouvelleBulle)
{
    ASSERT_EQ(plateau.creer(vus.icone("main", menu_ordinaire())), Resultat<void>());
    EXPECT_EQ(plateau.changer_la_bulle("main", "Quill\xFFmoor"),
              Resultat<void>(Echec("bulle : texte invalide : pas de l'UTF-8")));
    EXPECT_TRUE(dans_le_shell(fenetre_du_plateau(), 1));
}

TEST_F(PlateauShell, ClicsCommeLeShellLesEnvoie)
{
    ASSERT_TRUE(plateau.creer(vus.icone("main", menu_ordinaire())));
    ASSERT_TRUE(plateau.creer(vus.icone("second", {{Genre::texte, "ouvrir", "Ouvrir"}})));
    const HWND f = fenetre_du_plateau();
    ASSERT_NE(f, nullptr);

    // A left click comes as WM_LBUTTONDOWN, WM_LBUTTONUP, then NIN_SELECT: one activation.
    EXPECT_EQ(depuis_le_shell(f, 1, WM_LBUTTONDOWN), 0);
    EXPECT_EQ(depuis_le_shell(f, 1, WM_LBUTTONUP), 0);
    EXPECT_EQ(depuis_le_shell(f, 1, NIN_SELECT), 0);
    EXPECT_EQ(vus.lire(), std::vector<std::string>{"main clic"});
    EXPECT_EQ(depuis_le_shell(f, 1, NIN_KEYSELECT), 0);
    EXPECT_EQ(vus.lire(), std::vector<std::string>{"main clic"});
    // The right button's own messages open nothing: WM_CONTEXTMENU does.
    EXPECT_EQ(depuis_le_shell(f, 1, WM_RBUTTONUP, {VK_DOWN, VK_RETURN}), 2);
    EXPECT_TRUE(vus.lire().empty());

    struct Cas {
        UINT numero;
        std::vector<WPARAM> touches;
        int restantes;
        std::vector<std::string> attendus;
    };
    const Cas cas[] = {
        {1, {VK_DOWN, VK_RETURN}, 0, {"main afficher"}},
        // Down steps over the separator.
        {1, {VK_DOWN, VK_DOWN, VK_RETURN}, 0, {"main quitter"}},
        {1, {VK_UP, VK_RETURN}, 0, {"main quitter"}},
        {1, {VK_ESCAPE}, 0, {}},
        {2, {VK_DOWN, VK_RETURN}, 0, {"second ouvrir"}},
        // No such icon: nothing opens.
        {7, {VK_DOWN, VK_RETURN}, 2, {}},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(depuis_le_shell(f, c.numero, WM_CONTEXTMENU, c.touches), c.restantes) << "icone " << c.numero;
        EXPECT_EQ(vus.lire(), c.attendus) << "icone " << c.numero;
    }

    // A new menu, new identifiers; the other icon keeps its own.
    ASSERT_TRUE(plateau.remplacer_le_menu(
        "main",
        {{Genre::texte, "show", "Show"}, {Genre::texte, "aide", "Aide & support"}, {Genre::texte, "quit", "Quit"}}));
    EXPECT_EQ(depuis_le_shell(f, 1, WM_CONTEXTMENU, {VK_DOWN, VK_DOWN, VK_RETURN}), 0);
    EXPECT_EQ(depuis_le_shell(f, 1, WM_CONTEXTMENU, {VK_UP, VK_RETURN}), 0);
    EXPECT_EQ(depuis_le_shell(f, 2, WM_CONTEXTMENU, {VK_DOWN, VK_RETURN}), 0);
    EXPECT_EQ(vus.lire(), (std::vector<std::string>{"main aide", "main quit", "second ouvrir"}));
}

TEST_F(PlateauShell, ExplorerRedemarre)
{
    ASSERT_TRUE(plateau.creer(vus.icone("main", menu_ordinaire())));
    ASSERT_TRUE(plateau.creer(vus.icone("second", {})));
    const HWND f = fenetre_du_plateau();
    ASSERT_NE(f, nullptr);

    // A new Explorer knows none of the icons the old one had.
    NOTIFYICONDATAW d = identite(f, 1);
    ASSERT_NE(::Shell_NotifyIconW(NIM_DELETE, &d), 0);
    ASSERT_FALSE(dans_le_shell(f, 1));

    // It tells every top-level window it is there.
    ::SendNotifyMessageW(HWND_BROADCAST, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    pomper();
    EXPECT_TRUE(dans_le_shell(f, 1));
    EXPECT_TRUE(dans_le_shell(f, 2)) << "une icone que le shell avait encore reste";
    EXPECT_TRUE(plateau.existe("main"));

    // Added again with the message and version it had.
    EXPECT_EQ(depuis_le_shell(f, 1, NIN_SELECT), 0);
    EXPECT_EQ(depuis_le_shell(f, 1, WM_CONTEXTMENU, {VK_DOWN, VK_RETURN}), 0);
    EXPECT_EQ(vus.lire(), (std::vector<std::string>{"main clic", "main afficher"}));
}

TEST_F(PlateauShell, EntreesHostiles)
{
    MenuDuPlateau beaucoup;
    for (int i = 0; i < 1000; ++i) {
        beaucoup.push_back({Genre::texte, "e" + std::to_string(i), "Element " + std::to_string(i)});
    }
    MenuDuPlateau trop = beaucoup;
    trop.push_back({Genre::texte, "de-trop", "De trop"});

    struct Cas {
        std::string nom;
        std::string bulle;
        MenuDuPlateau menu;
        std::string erreur; // empty: accepted
        std::vector<WPARAM> touches;
        int restantes;
        std::vector<std::string> attendus;
    };
    const std::string id_refuse = "refusee";
    const Cas cas[] = {
        {"longue-bulle", std::string(100'000, 'x'), menu_ordinaire(), "", {VK_DOWN, VK_RETURN}, 0, {"afficher"}},
        {"bulle-accentuee",
         std::string(1000, 'e') + "\xC3\xA9",
         menu_ordinaire(),
         "",
         {VK_UP, VK_RETURN},
         0,
         {"quitter"}},
        {"bulle-invalide", "Quill\xFFmoor", menu_ordinaire(), "bulle : texte invalide : pas de l'UTF-8", {}, 0, {}},
        {"texte-invalide",
         "Quillmoor",
         {{Genre::texte, "a", "Afficher"}, {Genre::texte, "b", "Qu\xC3\x28itter"}},
         "menu : element 2 : texte invalide : pas de l'UTF-8",
         {},
         0,
         {}},
        // Nothing to show: a right click opens nothing and takes no key.
        {"menu-vide", "Quillmoor", {}, "", {VK_DOWN, VK_RETURN}, 2, {}},
        {"mille-elements", "Quillmoor", beaucoup, "", {VK_UP, VK_RETURN}, 0, {"e999"}},
        {"trop-d-elements", "Quillmoor", trop, "menu : 1001 elements, 1000 au plus", {}, 0, {}},
        // A separator is no item, whatever it carries.
        {"separateur-nomme",
         "Quillmoor",
         {{Genre::separateur, "piege", "Piege"}, {Genre::texte, "vrai", "Vrai"}},
         "",
         {VK_DOWN, VK_RETURN},
         0,
         {"vrai"}},
    };
    UINT numero = 0;
    for (const auto& c : cas) {
        MenuDuPlateau menu = c.menu;
        auto r = plateau.creer({
            .identifiant = c.nom,
            .bulle = c.bulle,
            .menu = std::move(menu),
            .clic_gauche = {},
            .element_choisi = [this](std::string_view e) { vus.evenements.emplace_back(e); },
        });
        if (!c.erreur.empty()) {
            EXPECT_EQ(r, Resultat<void>(Echec("icone du plateau impossible : " + c.erreur))) << c.nom;
            EXPECT_FALSE(plateau.existe(c.nom)) << c.nom;
            continue;
        }
        ASSERT_EQ(r, Resultat<void>()) << c.nom;
        ++numero;
        EXPECT_TRUE(plateau.existe(c.nom)) << c.nom;
        EXPECT_TRUE(dans_le_shell(fenetre_du_plateau(), numero)) << c.nom;
        EXPECT_EQ(depuis_le_shell(fenetre_du_plateau(), numero, WM_CONTEXTMENU, c.touches), c.restantes) << c.nom;
        EXPECT_EQ(vus.lire(), c.attendus) << c.nom;
    }

    // A replacement refused leaves the menu as it was.
    ASSERT_TRUE(plateau.existe("longue-bulle"));
    for (const auto& c : cas) {
        if (c.erreur.empty() || c.erreur.starts_with("bulle")) {
            continue;
        }
        EXPECT_EQ(plateau.remplacer_le_menu("longue-bulle", c.menu),
                  Resultat<void>(Echec("menu du plateau impossible : " + c.erreur.substr(7))))
            << c.nom;
    }
    EXPECT_EQ(depuis_le_shell(fenetre_du_plateau(), 1, WM_CONTEXTMENU, {VK_DOWN, VK_DOWN, VK_RETURN}), 0);
    EXPECT_EQ(vus.lire(), std::vector<std::string>{"quitter"});
    // And an empty one is a menu too: nothing opens.
    ASSERT_TRUE(plateau.remplacer_le_menu("longue-bulle", {}));
    EXPECT_EQ(depuis_le_shell(fenetre_du_plateau(), 1, WM_CONTEXTMENU, {VK_DOWN, VK_RETURN}), 2);
    EXPECT_TRUE(vus.lire().empty());
}

// What `notifier` answered, and on which thread; pumped as the loop would.
struct Reponse {
    std::optional<Resultat<void>> resultat;
    DWORD fil = 0;
};

Reponse notifier(plateforme::Notifications& n, std::string_view titre, std::string_view corps)
{
    Reponse reponse;
    n.notifier(titre, corps, [&](Resultat<void> r) {
        reponse.resultat = std::move(r);
        reponse.fil = ::GetCurrentThreadId();
    });
    EXPECT_FALSE(reponse.resultat.has_value()) << "fin appelee dans notifier";
    pomper();
    return reponse;
}

TEST_F(PlateauShell, NotificationsSurLIcone)
{
    auto avant = notifier(*zone.notifications, "Bot hors ligne", "Mon bot ne répond plus");
    EXPECT_EQ(avant.resultat,
              Resultat<void>(Echec("notification impossible : aucune icone dans la zone de notification")));

    ASSERT_TRUE(plateau.creer(vus.icone("main", menu_ordinaire())));
    struct Cas {
        std::string titre;
        std::string corps;
        Resultat<void> attendu;
    };
    const Cas cas[] = {
        {"Bot hors ligne", "Mon bot ne répond plus", {}},
        {std::string(10'000, 'T'), std::string(1 << 20, 'c'), {}},
        {"Titre seul", "", {}},
        {"Ti\xFFtre", "corps", Echec("notification impossible : titre : texte invalide : pas de l'UTF-8")},
        {"Titre", "co\xC3\x28rps", Echec("notification impossible : texte : texte invalide : pas de l'UTF-8")},
        // Past what the balloon shows, nothing is read.
        {"Titre", std::string(5000, 'c') + "\xFF", {}},
    };
    for (const auto& c : cas) {
        const auto r = notifier(*zone.notifications, c.titre, c.corps);
        EXPECT_EQ(r.resultat, std::optional<Resultat<void>>(c.attendu)) << c.titre.substr(0, 20);
        EXPECT_EQ(r.fil, ::GetCurrentThreadId()) << c.titre.substr(0, 20);
    }

    // Answers keep their order, each once.
    std::vector<std::string> fins;
    zone.notifications->notifier("Un", "1", [&](Resultat<void> r) { fins.push_back(r ? "un" : r.error()); });
    zone.notifications->notifier("\xFF", "2", [&](Resultat<void> r) { fins.push_back(r ? "deux" : "deux refusee"); });
    zone.notifications->notifier("Trois", "3", [&](Resultat<void> r) { fins.push_back(r ? "trois" : r.error()); });
    EXPECT_TRUE(fins.empty());
    pomper();
    EXPECT_EQ(fins, (std::vector<std::string>{"un", "deux refusee", "trois"}));
}

} // namespace
} // namespace quillmoor

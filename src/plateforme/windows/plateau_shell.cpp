/*
 * Shows notification area icons with their tooltips, menus and balloons, and brings the user's
 * clicks back to the program's callbacks. Two thin adapters share one `Zone`, which owns a hidden
 * window made on first need; the shell sends its events to that window, and `procedure` passes
 * them to `recevoir`, which sorts them. A balloon hangs from the first icon, so one must be
 * created before a notification can show. Calls belong on one thread that runs a message loop:
 * clicks and posted answers are delivered there, and nothing here is locked.
 */
#include "plateforme/windows/plateau_shell.hpp"

#include "commun/diagnostic.hpp"
#include "plateforme/windows/champ_de_texte.hpp"
#include "plateforme/windows/menu_du_plateau.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmoor::plateforme::systeme {
namespace {

// A notification's answer, waiting for the loop to hand it to its `fin`.
constexpr UINT message_de_fin = WM_APP + 2;

struct DetruireLImage {
    void operator()(HICON image) const { ::DestroyIcon(image); }
};
using Image = std::unique_ptr<std::remove_pointer_t<HICON>, DetruireLImage>;

// DestroyWindow works only on the thread that created the window, so the last owner must let go of
// it there.
struct DetruireLaFenetre {
    void operator()(HWND fenetre) const { ::DestroyWindow(fenetre); }
};
using Fenetre = std::unique_ptr<std::remove_pointer_t<HWND>, DetruireLaFenetre>;

// The shell's fields, less their terminating NUL.
constexpr std::size_t place_de_la_bulle = std::size(NOTIFYICONDATAW{}.szTip) - 1;
// A title field of 64 characters leaves 63, a text field of 256 leaves 255. The copies below write
// no more than that, and the zeroed structure supplies the final NUL.
constexpr std::size_t place_du_titre = std::size(NOTIFYICONDATAW{}.szInfoTitle) - 1;
constexpr std::size_t place_du_texte = std::size(NOTIFYICONDATAW{}.szInfo) - 1;

// Why the shell said no: Shell_NotifyIconW sets no error of its own most times.
std::string refus_du_shell()
{
    // Callers set the last error to 0 just before the shell call, so a non-zero value here belongs
    // to that call and not to an older failure.
    const DWORD e = ::GetLastError();
    return e != 0 ? texte_de_l_erreur(e) : std::string("refusee par la zone de notification");
}

// An icon keeps its number for the life of the zone, but a pointer from `trouver` is good only
// until the next `creer`, which may move the vector's elements. Code that runs a callback or a
// menu's loop therefore carries the number and looks the icon up again if it still needs it.
class Zone {
public:
    // Works on its own copy, so the caller may destroy `image` afterwards. The stock icon, used
    // when there is no image or the copy fails, is shared by the system and must not be destroyed:
    // it goes in `image_` only.
    explicit Zone(HICON image) : image_possedee_(image != nullptr ? ::CopyIcon(image) : nullptr)
    {
        image_ = image_possedee_ ? image_possedee_.get() : ::LoadIconW(nullptr, IDI_APPLICATION);
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    ~Zone()
    {
        if (!fenetre_) {
            return;
        }
        // The shell knows an icon by window handle and number, so the icons are removed while the
        // window still exists.
        for (const auto& icone : icones_) {
            NOTIFYICONDATAW d = identite(icone.numero);
            ::Shell_NotifyIconW(NIM_DELETE, &d);
        }
        // Nothing reaches this object once it is going.
        ::SetWindowLongPtrW(fenetre_.get(), GWLP_USERDATA, 0);
    }

    // The texts and the menu are checked before the shell is asked, and the icon is stored only
    // once the shell has it, so a failure leaves the list as it was.
    Resultat<void> creer(IconeDuPlateau icone)
    {
        const auto echec = [](std::string_view raison) {
            return Echec(fmt::format("icone du plateau impossible : {}", raison));
        };
        if (trouver(icone.identifiant) != nullptr) {
            return echec(fmt::format("{} existe deja", icone.identifiant));
        }
        auto bulle = en_utf16_au_plus(icone.bulle, place_de_la_bulle);
        if (!bulle) {
            return echec(fmt::format("bulle : {}", bulle.error()));
        }
        // Built only to be checked, then dropped; `ouvrir_le_menu` builds it afresh at each
        // opening.
        if (auto menu = construire_le_menu(icone.menu); !menu) {
            return echec(fmt::format("menu : {}", menu.error()));
        }
        if (auto f = fenetre(); !f) {
            return echec(f.error());
        }
        Icone nouvelle{.numero = prochain_numero_, .donnees = std::move(icone), .bulle = std::move(*bulle)};
        if (auto ajoutee = ajouter(nouvelle); !ajoutee) {
            return echec(ajoutee.error());
        }
        // Advanced only on success: if the shell refuses number 1, the next attempt uses 1 again.
        ++prochain_numero_;
        icones_.push_back(std::move(nouvelle));
        return {};
    }

    [[nodiscard]] bool existe(std::string_view identifiant) const
    {
        return std::ranges::any_of(icones_, [&](const Icone& i) { return i.donnees.identifiant == identifiant; });
    }

    Resultat<void> remplacer_le_menu(std::string_view identifiant, MenuDuPlateau menu)
    {
        Icone* icone = trouver(identifiant);
        if (icone == nullptr) {
            return Echec(fmt::format("icone de plateau introuvable : {}", identifiant));
        }
        // Checked now, so that a bad menu is refused here and the old one stays.
        if (auto construit = construire_le_menu(menu); !construit) {
            return Echec(fmt::format("menu du plateau impossible : {}", construit.error()));
        }
        // The shell needs no word of this: the menu is read from here at the next opening, and one
        // already on screen keeps its copy.
        icone->donnees.menu = std::move(menu);
        return {};
    }

    Resultat<void> changer_la_bulle(std::string_view identifiant, std::string bulle)
    {
        Icone* icone = trouver(identifiant);
        if (icone == nullptr) {
            return Echec(fmt::format("icone de plateau introuvable : {}", identifiant));
        }
        auto large = en_utf16_au_plus(bulle, place_de_la_bulle);
        if (!large) {
            return Echec(fmt::format("bulle : {}", large.error()));
        }
        NOTIFYICONDATAW d = identite(icone->numero);
        d.uFlags = NIF_TIP | NIF_SHOWTIP;
        large->copy(d.szTip, place_de_la_bulle);
        ::SetLastError(0);
        if (::Shell_NotifyIconW(NIM_MODIFY, &d) == 0) {
            return Echec(fmt::format("bulle refusee : {}", refus_du_shell()));
        }
        // Stored only after the shell accepts it, so a refused text is not what `ajouter` puts
        // back when the taskbar is recreated.
        icone->bulle = std::move(*large);
        icone->donnees.bulle = std::move(bulle);
        return {};
    }

    // Tries to show the balloon at once but answers through the queue, so `fin` normally runs
    // after this call has returned. A failure takes the same road: with no icon yet, the window is
    // made just to carry the error.
    void notifier(std::string_view titre, std::string_view corps, Notifications::Fin fin)
    {
        Resultat<void> resultat = montrer(titre, corps);
        if (!fenetre()) {
            // No queue to go through: the only way to answer.
            fin(std::move(resultat));
            return;
        }
        fins_.emplace_back(std::move(fin), std::move(resultat));
        // Posting can fail, on a full queue for instance; the entry just added is then taken back
        // and answered here. Left in place, it would use up a later notification's message.
        if (::PostMessageW(fenetre_.get(), message_de_fin, 0, 0) == 0) {
            auto [rappel, r] = std::move(fins_.back());
            fins_.pop_back();
            rappel(std::move(r));
        }
    }

    void au_clic(std::function<void()> clic) { clic_de_notification_ = std::move(clic); }

private:
    struct Icone {
        UINT numero = 0;
        IconeDuPlateau donnees;
        std::wstring bulle;
        // Whether the shell agreed to version 4 for this icon, which decides how `sur_l_icone`
        // reads its events.
        bool version_4 = false;
    };

    Icone* trouver(std::string_view identifiant)
    {
        for (auto& icone : icones_) {
            if (icone.donnees.identifiant == identifiant) {
                return &icone;
            }
        }
        return nullptr;
    }

    Icone* trouver(UINT numero)
    {
        for (auto& icone : icones_) {
            if (icone.numero == numero) {
                return &icone;
            }
        }
        return nullptr;
    }

    // Makes the window on the first call and returns the same one afterwards. The thread of that
    // first call is the one that receives its messages.
    Resultat<HWND> fenetre()
    {
        if (fenetre_) {
            return fenetre_.get();
        }
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW classe{};
        classe.cbSize = sizeof(classe);
        classe.lpfnWndProc = &Zone::procedure;
        classe.hInstance = instance;
        classe.lpszClassName = classe_de_la_fenetre_du_plateau;
        // The class belongs to the whole process and is not unregistered here, so a second zone
        // finds it already there; that is no failure.
        if (::RegisterClassExW(&classe) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return Echec(fmt::format("classe de fenetre refusee : {}", texte_de_l_erreur(::GetLastError())));
        }
        // Top level and never shown: a message-only window would miss the broadcasts.
        HWND brute = ::CreateWindowExW(0, classe_de_la_fenetre_du_plateau, L"Quillmoor", WS_OVERLAPPED, 0, 0, 0, 0,
                                       nullptr, nullptr, instance, this);
        if (brute == nullptr) {
            return Echec(fmt::format("fenetre cachee impossible : {}", texte_de_l_erreur(::GetLastError())));
        }
        fenetre_.reset(brute);
        taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
        // A process raised above the user's would not hear Explorer without this.
        ::ChangeWindowMessageFilterEx(brute, taskbar_created_, MSGFLT_ALLOW, nullptr);
        return brute;
    }

    [[nodiscard]] NOTIFYICONDATAW identite(UINT numero) const
    {
        NOTIFYICONDATAW d{};
        d.cbSize = sizeof(d);
        d.hWnd = fenetre_.get();
        d.uID = numero;
        return d;
    }

    // Adds the icon to the shell, or brings it up to date when the shell still
    // has it (a "TaskbarCreated" without a restart).
    Resultat<void> ajouter(Icone& icone)
    {
        NOTIFYICONDATAW d = identite(icone.numero);
        // Version 4 hides the standard tooltip unless asked for.
        d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        d.uCallbackMessage = message_du_plateau;
        d.hIcon = image_;
        icone.bulle.copy(d.szTip, place_de_la_bulle);
        ::SetLastError(0);
        if (::Shell_NotifyIconW(NIM_ADD, &d) == 0) {
            // Read before the second shell call, which could overwrite the last error; if both
            // fail, the reason reported is that of the add.
            const std::string raison = refus_du_shell();
            if (::Shell_NotifyIconW(NIM_MODIFY, &d) == 0) {
                return Echec(raison);
            }
        }
        d.uVersion = NOTIFYICON_VERSION_4;
        // Has to be asked for after each add, since a newly added icon starts on the old protocol.
        // If refused, the icon still works through the older messages.
        icone.version_4 = ::Shell_NotifyIconW(NIM_SETVERSION, &d) != 0;
        return {};
    }

    Resultat<void> montrer(std::string_view titre, std::string_view corps)
    {
        const auto echec = [](std::string_view raison) {
            return Echec(fmt::format("notification impossible : {}", raison));
        };
        auto titre_large = en_utf16_au_plus(titre, place_du_titre);
        if (!titre_large) {
            return echec(fmt::format("titre : {}", titre_large.error()));
        }
        auto corps_large = en_utf16_au_plus(corps, place_du_texte);
        if (!corps_large) {
            return echec(fmt::format("texte : {}", corps_large.error()));
        }
        if (icones_.empty() || !fenetre_) {
            return echec("aucune icone dans la zone de notification");
        }
        // An empty text takes the balloon away instead of showing one.
        if (corps_large->empty()) {
            *corps_large = L" ";
        }
        // A balloon belongs to an icon, and the oldest one carries them all. NIF_INFO alone leaves
        // that icon's image and tooltip untouched.
        NOTIFYICONDATAW d = identite(icones_.front().numero);
        d.uFlags = NIF_INFO;
        // The application's own icon, as the tray shows it; the stock one without.
        d.dwInfoFlags = image_ != nullptr ? NIIF_USER | NIIF_LARGE_ICON : NIIF_INFO;
        d.hBalloonIcon = image_;
        titre_large->copy(d.szInfoTitle, place_du_titre);
        corps_large->copy(d.szInfo, place_du_texte);
        ::SetLastError(0);
        if (::Shell_NotifyIconW(NIM_MODIFY, &d) == 0) {
            return echec(refus_du_shell());
        }
        return {};
    }

    // `fenetre` passes the zone as the creation parameter, and WM_NCCREATE attaches it to the
    // window. Messages that come before that, or after the destructor has cleared it, find null
    // and get the default handling.
    static LRESULT CALLBACK procedure(HWND fenetre, UINT message, WPARAM w, LPARAM l)
    {
        if (message == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(l);
            ::SetWindowLongPtrW(fenetre, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* zone = reinterpret_cast<Zone*>(::GetWindowLongPtrW(fenetre, GWLP_USERDATA));
        if (zone == nullptr) {
            return ::DefWindowProcW(fenetre, message, w, l);
        }
        return zone->recevoir(fenetre, message, w, l);
    }

    LRESULT recevoir(HWND fenetre, UINT message, WPARAM w, LPARAM l)
    {
        if (message == message_du_plateau) {
            sur_l_icone(w, l);
            return 0;
        }
        if (message == message_de_fin) {
            if (!fins_.empty()) {
                // Taken out of the queue before it is called, since `fin` may itself notify and
                // add to `fins_`. One message answers one entry, oldest first.
                auto [fin, resultat] = std::move(fins_.front());
                fins_.pop_front();
                fin(std::move(resultat));
            }
            return 0;
        }
        // Explorer broadcasts this when it creates the taskbar, and the icons must then be added
        // again. The test against 0 matters: a failed registration leaves 0, which is also
        // WM_NULL, the message `ouvrir_le_menu` posts.
        if (message == taskbar_created_ && taskbar_created_ != 0) {
            for (auto& icone : icones_) {
                if (auto r = ajouter(icone); !r) {
                    diagnostic_au_journal(
                        "plateau", fmt::format("icone {} non rajoutee : {}", icone.donnees.identifiant, r.error()));
                }
            }
            return 0;
        }
        // DefWindowProcW would destroy the window here and leave `fenetre_` holding a dead handle.
        if (message == WM_CLOSE) {
            // The window lives as long as the zone, whoever asks it to close.
            return 0;
        }
        return ::DefWindowProcW(fenetre, message, w, l);
    }

    // Tells the two protocols apart by the high word of lParam. In version 4, 0x0003007B is
    // WM_CONTEXTMENU for icon 3. An older message such as WM_LBUTTONUP, 0x0202, has 0 there, and
    // since numbers start at 1 it matches no icon and falls through to the second half.
    void sur_l_icone(WPARAM w, LPARAM l)
    {
        // Version 4: event and number in lParam; before it, number in wParam.
        if (const Icone* icone = trouver(static_cast<UINT>(HIWORD(l))); icone != nullptr && icone->version_4) {
            const UINT evenement = LOWORD(l);
            if (evenement == NIN_SELECT || evenement == NIN_KEYSELECT) {
                cliquer(icone->numero);
            } else if (evenement == NIN_BALLOONUSERCLICK) {
                cliquer_la_notification();
            } else if (evenement == WM_CONTEXTMENU) {
                // The coordinates are signed, as a screen left of or above the main one has
                // negative ones: 0xFFF6 must read as -10, not 65526.
                ouvrir_le_menu(icone->numero, POINT{static_cast<short>(LOWORD(w)), static_cast<short>(HIWORD(w))});
            }
            return;
        }
        const Icone* icone = trouver(static_cast<UINT>(w));
        if (icone == nullptr || icone->version_4) {
            return;
        }
        if (l == WM_LBUTTONUP) {
            cliquer(icone->numero);
        } else if (l == NIN_BALLOONUSERCLICK) {
            cliquer_la_notification();
        } else if (l == WM_RBUTTONUP) {
            POINT ou{};
            ::GetCursorPos(&ou);
            ouvrir_le_menu(icone->numero, ou);
        }
    }

    void cliquer(UINT numero)
    {
        const Icone* icone = trouver(numero);
        if (icone == nullptr || !icone->donnees.clic_gauche) {
            return;
        }
        // A copy: the handler may replace the icon's data.
        auto rappel = icone->donnees.clic_gauche;
        rappel();
    }

    void cliquer_la_notification()
    {
        if (clic_de_notification_) {
            auto rappel = clic_de_notification_; // the handler may replace it
            rappel();
        }
    }

    void ouvrir_le_menu(UINT numero, POINT ou)
    {
        const Icone* icone = trouver(numero);
        if (icone == nullptr || icone->donnees.menu.empty()) {
            return;
        }
        // The menu's own loop runs the queue's other messages: one of them may
        // replace this menu while it shows, so it shows a copy.
        const MenuDuPlateau menu = icone->donnees.menu;
        auto popup = construire_le_menu(menu);
        if (!popup) {
            diagnostic_au_journal("plateau", fmt::format("menu du plateau impossible : {}", popup.error()));
            return;
        }
        // Without the foreground the menu would stay open when the user clicks elsewhere.
        ::SetForegroundWindow(fenetre_.get());
        const UINT alignement = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
        // TPM_RETURNCMD makes the call return the chosen command, or 0 for none, once the menu has
        // closed. Commands are positions plus one, so 3 stands for `menu[2]`.
        const BOOL choix = ::TrackPopupMenuEx(
            popup->get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | alignement, ou.x, ou.y,
            fenetre_.get(), nullptr);
        // And a message after it, or the next right click's menu may not open.
        ::PostMessageW(fenetre_.get(), WM_NULL, 0, 0);
        if (choix <= 0 || static_cast<std::size_t>(choix) > menu.size()) {
            return;
        }
        const ElementDeMenu& element = menu[static_cast<std::size_t>(choix) - 1];
        // Looked up again, as the icon list may have moved while the menu was open. The choice is
        // read from the copy that was shown, but the handler is the icon's present one.
        const Icone* apres = trouver(numero);
        if (element.genre != ElementDeMenu::Genre::texte || apres == nullptr || !apres->donnees.element_choisi) {
            return;
        }
        auto rappel = apres->donnees.element_choisi;
        rappel(element.identifiant);
    }

    Image image_possedee_;
    HICON image_ = nullptr;
    std::vector<Icone> icones_;
    UINT prochain_numero_ = 1;
    std::deque<std::pair<Notifications::Fin, Resultat<void>>> fins_;
    std::function<void()> clic_de_notification_;
    UINT taskbar_created_ = 0;
    Fenetre fenetre_; // last: destroyed first, while the rest is still there
};

// This adapter and `NotificationsShell` share ownership of the zone: its icons and window last
// until both are gone, whichever goes first.
class PlateauShell final : public Plateau {
public:
    explicit PlateauShell(std::shared_ptr<Zone> zone) : zone_(std::move(zone)) {}

    Resultat<void> creer(IconeDuPlateau icone) override { return zone_->creer(std::move(icone)); }
    bool existe(std::string_view identifiant) const override { return zone_->existe(identifiant); }
    Resultat<void> remplacer_le_menu(std::string_view identifiant, MenuDuPlateau menu) override
    {
        return zone_->remplacer_le_menu(identifiant, std::move(menu));
    }
    Resultat<void> changer_la_bulle(std::string_view identifiant, std::string bulle) override
    {
        return zone_->changer_la_bulle(identifiant, std::move(bulle));
    }
    // The shell's notification area is part of every Windows desktop.
    bool hote_present() const override { return true; }
    // The host counts as present for good, so there is no change to report and the callback is
    // dropped uncalled.
    void suivre_l_hote(std::function<void(bool)> /*changement*/) override {}

private:
    std::shared_ptr<Zone> zone_;
};

class NotificationsShell final : public Notifications {
public:
    explicit NotificationsShell(std::shared_ptr<Zone> zone) : zone_(std::move(zone)) {}

    void notifier(std::string_view titre, std::string_view corps, Fin fin) override
    {
        zone_->notifier(titre, corps, std::move(fin));
    }

    void au_clic(std::function<void()> clic) override { zone_->au_clic(std::move(clic)); }

private:
    std::shared_ptr<Zone> zone_;
};

} // namespace

// Makes no window yet: that comes with the first icon or notification, on the thread that asks for
// it.
ZoneDeNotification creer_zone_de_notification(HICON image)
{
    auto zone = std::make_shared<Zone>(image);
    return {std::make_unique<PlateauShell>(zone), std::make_unique<NotificationsShell>(zone)};
}

} // namespace quillmoor::plateforme::systeme

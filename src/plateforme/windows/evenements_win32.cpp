// What happens to windows, told to the shell: a close request (which it may
// refuse), moves, resizes, focus and the end of a window; and what Windows asks
// of them: their size limits, a new scale.
#include "plateforme/windows/application_win32_interne.hpp"

#include <algorithm>
#include <climits>

namespace quillmoor::plateforme::systeme::win32 {
namespace {

LONG physique(std::uint32_t logique, UINT dpi)
{
    return static_cast<LONG>(
        std::min<double>(static_cast<double>(logique) * dpi / USER_DEFAULT_SCREEN_DPI, INT_MAX / 2));
}

POINT exterieur(HWND w, Taille logique)
{
    const UINT dpi = ::GetDpiForWindow(w);
    RECT r{0, 0, physique(logique.largeur, dpi), physique(logique.hauteur, dpi)};
    ::AdjustWindowRectExForDpi(&r, static_cast<DWORD>(::GetWindowLongPtrW(w, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(::GetWindowLongPtrW(w, GWL_EXSTYLE)), dpi);
    return POINT{r.right - r.left, r.bottom - r.top};
}

} // namespace

LRESULT CALLBACK ApplicationWin32::procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l)
{
    auto* a = reinterpret_cast<ApplicationWin32*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    Fenetre* f = a != nullptr ? a->trouver(hwnd) : nullptr;
    if (f == nullptr) {
        return ::DefWindowProcW(hwnd, message, w, l);
    }
    return a->traiter(*f, message, w, l);
}

bool ApplicationWin32::signaler(const std::string& label, TypeEvenementFenetre type)
{
    if (!crochets_.evenement_fenetre) {
        return false;
    }
    EvenementFenetre e{.label = label, .type = type};
    crochets_.evenement_fenetre(e);
    return e.empecher_la_fermeture;
}

LRESULT ApplicationWin32::traiter(Fenetre& f, UINT message, WPARAM w, LPARAM l)
{
    // The hooks may close windows: the label outlives `f`.
    const std::string label = f.label;
    HWND hwnd = f.hwnd;
    switch (message) {
    case WM_CLOSE:
        if (!signaler(label, TypeEvenementFenetre::fermeture_demandee)) {
            ::DestroyWindow(hwnd);
        }
        return 0;
    case WM_DESTROY:
        signaler(label, TypeEvenementFenetre::detruite);
        if (auto it = fenetres_.find(label); it != fenetres_.end() && it->second.hwnd == hwnd) {
            it->second.vue.reset();
            fenetres_.erase(it);
        }
        return 0;
    case WM_MOVE: signaler(label, TypeEvenementFenetre::deplacee); return 0;
    case WM_SIZE:
        if (f.vue) {
            f.vue->ajuster();
        }
        signaler(label, TypeEvenementFenetre::redimensionnee);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(w) == WA_INACTIVE) {
            signaler(label, TypeEvenementFenetre::focus_perdu);
        } else {
            // Keys go to the page as soon as the window is active.
            if (f.vue) {
                f.vue->donner_le_focus();
            }
            signaler(label, TypeEvenementFenetre::focus_gagne);
        }
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limites = reinterpret_cast<MINMAXINFO*>(l);
        if (f.minimum) {
            limites->ptMinTrackSize = exterieur(hwnd, *f.minimum);
        }
        if (f.maximum) {
            limites->ptMaxTrackSize = exterieur(hwnd, *f.maximum);
        }
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: the size Windows suggests keeps its logical size.
        const auto* propose = reinterpret_cast<const RECT*>(l);
        ::SetWindowPos(hwnd, nullptr, propose->left, propose->top, propose->right - propose->left,
                       propose->bottom - propose->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default: return ::DefWindowProcW(hwnd, message, w, l);
    }
}

} // namespace quillmoor::plateforme::systeme::win32

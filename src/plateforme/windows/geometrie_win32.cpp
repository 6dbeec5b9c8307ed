// Geometry in physical pixels: positions are the frame's top-left corner, sizes
// the client area. The process is aware of each monitor's scale (its manifest),
// so Windows reports and takes physical pixels as they are.
#include "plateforme/textes_des_fenetres.hpp"
#include "plateforme/windows/application_win32_interne.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillmoor::plateforme::systeme::win32 {
namespace {

double echelle_du_moniteur(HMONITOR moniteur)
{
    UINT x = USER_DEFAULT_SCREEN_DPI;
    UINT y = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(::GetDpiForMonitor(moniteur, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0) {
        return 1.0;
    }
    return static_cast<double>(x) / USER_DEFAULT_SCREEN_DPI;
}

std::optional<Moniteur> decrire(HMONITOR h)
{
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (h == nullptr || ::GetMonitorInfoW(h, &info) == FALSE) {
        return std::nullopt;
    }
    const auto rectangle = [](const RECT& r) { return Rectangle{r.left, r.top, r.right - r.left, r.bottom - r.top}; };
    return Moniteur{
        .nom = en_utf8(info.szDevice).value_or(""),
        .zone = rectangle(info.rcMonitor),
        .zone_de_travail = rectangle(info.rcWork),
        .echelle = echelle_du_moniteur(h),
        .principal = (info.dwFlags & MONITORINFOF_PRIMARY) != 0,
    };
}

// Logical to physical, truncated and saturated as the window rules want it.
LONG physique(std::uint32_t logique, UINT dpi)
{
    const double p = static_cast<double>(logique) * dpi / USER_DEFAULT_SCREEN_DPI;
    return static_cast<LONG>(std::clamp(p, 0.0, static_cast<double>(INT_MAX)));
}

// The frame around a client area of this size, for this window's styles and scale.
SIZE exterieur(HWND w, LONG largeur, LONG hauteur)
{
    RECT r{0, 0, largeur, hauteur};
    ::AdjustWindowRectExForDpi(&r, static_cast<DWORD>(::GetWindowLongPtrW(w, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(::GetWindowLongPtrW(w, GWL_EXSTYLE)), ::GetDpiForWindow(w));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

Resultat<void> poser(HWND w, int x, int y, int largeur, int hauteur, UINT drapeaux)
{
    if (::SetWindowPos(w, nullptr, x, y, largeur, hauteur, drapeaux | SWP_NOZORDER | SWP_NOACTIVATE) == FALSE) {
        return Echec(fmt::format("fenetre non placee : {}", texte_de_l_erreur(::GetLastError())));
    }
    return {};
}

} // namespace

std::vector<Moniteur> ApplicationWin32::moniteurs() const
{
    std::vector<Moniteur> liste;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR h, HDC, LPRECT, LPARAM donnees) -> BOOL {
            if (auto m = decrire(h)) {
                reinterpret_cast<std::vector<Moniteur>*>(donnees)->push_back(std::move(*m));
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&liste));
    return liste;
}

Resultat<Point> ApplicationWin32::position_exterieure(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    RECT r{};
    ::GetWindowRect(f->hwnd, &r);
    return Point{r.left, r.top};
}

Resultat<Taille> ApplicationWin32::taille_interieure(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    RECT r{};
    ::GetClientRect(f->hwnd, &r);
    return Taille{static_cast<std::uint32_t>(std::max<LONG>(r.right, 0)),
                  static_cast<std::uint32_t>(std::max<LONG>(r.bottom, 0))};
}

Resultat<double> ApplicationWin32::facteur_d_echelle(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    return static_cast<double>(::GetDpiForWindow(f->hwnd)) / USER_DEFAULT_SCREEN_DPI;
}

Resultat<std::optional<Moniteur>> ApplicationWin32::moniteur_de_la_fenetre(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    return decrire(::MonitorFromWindow(f->hwnd, MONITOR_DEFAULTTONULL));
}

Resultat<std::optional<Moniteur>> ApplicationWin32::moniteur_principal() const
{
    return decrire(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

Resultat<void> ApplicationWin32::fixer_la_taille_physique(std::string_view label, Taille taille)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    const auto borne = [](std::uint32_t v) { return static_cast<LONG>(std::min<std::uint32_t>(v, INT_MAX / 2)); };
    const SIZE s = exterieur(f->hwnd, borne(taille.largeur), borne(taille.hauteur));
    return poser(f->hwnd, 0, 0, s.cx, s.cy, SWP_NOMOVE);
}

Resultat<void> ApplicationWin32::fixer_la_taille_logique(std::string_view label, Taille taille)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    const UINT dpi = ::GetDpiForWindow(f->hwnd);
    return fixer_la_taille_physique(label, Taille{static_cast<std::uint32_t>(physique(taille.largeur, dpi)),
                                                  static_cast<std::uint32_t>(physique(taille.hauteur, dpi))});
}

void ApplicationWin32::borner_la_taille(const Fenetre& f)
{
    // Windows applies the limits at the next resize only (WM_GETMINMAXINFO): a
    // window already out of them is brought inside now, as GTK does.
    RECT r{};
    ::GetClientRect(f.hwnd, &r);
    const UINT dpi = ::GetDpiForWindow(f.hwnd);
    LONG largeur = r.right;
    LONG hauteur = r.bottom;
    if (f.minimum) {
        largeur = std::max(largeur, physique(f.minimum->largeur, dpi));
        hauteur = std::max(hauteur, physique(f.minimum->hauteur, dpi));
    }
    if (f.maximum) {
        largeur = std::min(largeur, physique(f.maximum->largeur, dpi));
        hauteur = std::min(hauteur, physique(f.maximum->hauteur, dpi));
    }
    if ((largeur != r.right || hauteur != r.bottom) && ::IsZoomed(f.hwnd) == FALSE) {
        const SIZE s = exterieur(f.hwnd, largeur, hauteur);
        (void)poser(f.hwnd, 0, 0, s.cx, s.cy, SWP_NOMOVE);
    }
}

Resultat<void> ApplicationWin32::fixer_la_taille_minimale(std::string_view label, Taille logique)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    f->minimum = logique;
    borner_la_taille(*f);
    return {};
}

Resultat<void> ApplicationWin32::fixer_la_taille_maximale(std::string_view label, std::optional<Taille> logique)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    f->maximum = logique;
    borner_la_taille(*f);
    return {};
}

Resultat<void> ApplicationWin32::deplacer(std::string_view label, Point physique_)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    return poser(f->hwnd, physique_.x, physique_.y, 0, 0, SWP_NOSIZE);
}

namespace {

Resultat<void> changer_le_style(HWND w, DWORD bits, bool oui)
{
    auto style = static_cast<DWORD>(::GetWindowLongPtrW(w, GWL_STYLE));
    style = oui ? (style | bits) : (style & ~bits);
    ::SetWindowLongPtrW(w, GWL_STYLE, static_cast<LONG_PTR>(style));
    return poser(w, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
}

} // namespace

Resultat<void> ApplicationWin32::fixer_redimensionnable(std::string_view label, bool oui)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    return changer_le_style(f->hwnd, WS_THICKFRAME, oui);
}

Resultat<void> ApplicationWin32::fixer_maximisable(std::string_view label, bool oui)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    return changer_le_style(f->hwnd, WS_MAXIMIZEBOX, oui);
}

Resultat<void> ApplicationWin32::fixer_plein_ecran(std::string_view label, bool oui)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    if (oui == f->plein_ecran) {
        return {};
    }
    HWND w = f->hwnd;
    if (oui) {
        const auto m = decrire(::MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST));
        if (!m) {
            return Echec("plein ecran impossible : aucun moniteur");
        }
        f->avant_le_plein_ecran.length = sizeof(WINDOWPLACEMENT);
        ::GetWindowPlacement(w, &f->avant_le_plein_ecran);
        f->style_avant_le_plein_ecran = ::GetWindowLongPtrW(w, GWL_STYLE);
        ::SetWindowLongPtrW(w, GWL_STYLE, f->style_avant_le_plein_ecran & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        f->plein_ecran = true;
        return poser(w, m->zone.x, m->zone.y, m->zone.largeur, m->zone.hauteur, SWP_FRAMECHANGED);
    }
    ::SetWindowLongPtrW(w, GWL_STYLE, f->style_avant_le_plein_ecran);
    ::SetWindowPlacement(w, &f->avant_le_plein_ecran);
    f->plein_ecran = false;
    return poser(w, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
}

void ApplicationWin32::centrer(HWND hwnd)
{
    const auto m = decrire(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY));
    if (!m) {
        return;
    }
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    const int x = m->zone_de_travail.x + (m->zone_de_travail.largeur - (r.right - r.left)) / 2;
    const int y = m->zone_de_travail.y + (m->zone_de_travail.hauteur - (r.bottom - r.top)) / 2;
    (void)poser(hwnd, x, y, 0, 0, SWP_NOSIZE);
}

} // namespace quillmoor::plateforme::systeme::win32

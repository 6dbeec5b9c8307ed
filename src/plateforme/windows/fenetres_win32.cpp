// The windows: the main one and the others, found by label, their state, and
// what the shell asks of them.
#include "commun/aleatoire.hpp"
#include "plateforme/textes_des_fenetres.hpp"
#include "plateforme/windows/application_win32_interne.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme::win32 {
namespace {

constexpr DWORD style_principal = WS_OVERLAPPEDWINDOW;

std::string titre_de(HWND hwnd)
{
    std::wstring titre(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    titre.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, titre.data(), static_cast<int>(titre.size()))));
    return en_utf8(titre).value_or("");
}

// The user's choice for applications, under Settings > Personalisation > Colours.
std::string theme_des_applications()
{
    DWORD clair = 1;
    DWORD taille = sizeof(clair);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &clair, &taille) != ERROR_SUCCESS) {
        clair = 1;
    }
    return clair == 0 ? "dark" : "light";
}

} // namespace

const Fenetre* ApplicationWin32::trouver(std::string_view label) const
{
    const auto it = fenetres_.find(label);
    return it == fenetres_.end() ? nullptr : &it->second;
}

Fenetre* ApplicationWin32::trouver_pour_changer(std::string_view label)
{
    const auto it = fenetres_.find(label);
    return it == fenetres_.end() ? nullptr : &it->second;
}

Fenetre* ApplicationWin32::trouver(HWND hwnd)
{
    for (auto& [label, f] : fenetres_) {
        if (f.hwnd == hwnd) {
            return &f;
        }
    }
    return nullptr;
}

std::vector<std::string> ApplicationWin32::fenetres() const
{
    std::vector<std::string> labels;
    for (const auto& [label, f] : fenetres_) {
        labels.push_back(label);
    }
    return labels;
}

Resultat<void> ApplicationWin32::enregistrer_la_classe()
{
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof(classe);
    classe.lpfnWndProc = procedure;
    classe.hInstance = ::GetModuleHandleW(nullptr);
    classe.hIcon = icone_ != nullptr ? icone_ : ::LoadIconW(nullptr, IDI_APPLICATION);
    classe.hIconSm = classe.hIcon;
    classe.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    classe.hbrBackground = reinterpret_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    classe.lpszClassName = classe_des_fenetres;
    if (::RegisterClassExW(&classe) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return Echec(fmt::format("fenetres impossibles : {}", texte_de_l_erreur(::GetLastError())));
    }
    return {};
}

Resultat<Fenetre*> ApplicationWin32::creer_la_fenetre(std::string label, const std::string& titre, Taille logique,
                                                      DWORD style, DWORD style_etendu)
{
    const auto titre16 = en_utf16(titre);
    HWND hwnd =
        ::CreateWindowExW(style_etendu, classe_des_fenetres, titre16.value_or(L"").c_str(), style, CW_USEDEFAULT,
                          CW_USEDEFAULT, 100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        return Echec(fmt::format("fenetre {} impossible : {}", label, texte_de_l_erreur(::GetLastError())));
    }
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Fenetre f;
    f.label = label;
    f.hwnd = hwnd;
    auto [it, ajoutee] = fenetres_.emplace(std::move(label), std::move(f));
    // Its size once Windows knows the monitor it is on, and so its scale.
    (void)fixer_la_taille_logique(it->first, logique);
    centrer(hwnd);
    return &it->second;
}

void ApplicationWin32::creer_la_principale()
{
    const ConfigurationFenetre& c = reglages_.fenetre_principale;
    auto f = creer_la_fenetre(c.label, c.titre,
                              Taille{static_cast<std::uint32_t>(c.largeur), static_cast<std::uint32_t>(c.hauteur)},
                              style_principal, 0);
    if (!f) {
        return; // the setup hook finds no main window, and says so
    }
    Fenetre& principale = **f;
    principale.jeton = jeton_aleatoire(24);
    principale.accueil = fmt::format("{}{}", origine_des_pages, c.contenu);
    if (c.largeur_min > 0 && c.hauteur_min > 0) {
        principale.minimum =
            Taille{static_cast<std::uint32_t>(c.largeur_min), static_cast<std::uint32_t>(c.hauteur_min)};
    }
    if (c.largeur_max > 0 && c.hauteur_max > 0) {
        principale.maximum =
            Taille{static_cast<std::uint32_t>(c.largeur_max), static_cast<std::uint32_t>(c.hauteur_max)};
    }
    demander_l_environnement();
    donner_sa_vue(principale);
    if (c.visible) {
        (void)demander(c.label, DemandeFenetre::montrer);
    }
}

Resultat<void> ApplicationWin32::creer_une_fenetre(const NouvelleFenetre& nouvelle)
{
    if (fenetres_.contains(nouvelle.label)) {
        return Echec(plateforme::fenetre_deja_la(nouvelle.label));
    }
    if (!construite_) {
        return Echec(std::string(plateforme::application_pas_encore_construite));
    }
    DWORD style = nouvelle.decoree ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    if (!nouvelle.redimensionnable) {
        style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    }
    // A tool window stays out of the taskbar and of Alt+Tab.
    const DWORD etendu = nouvelle.dans_la_barre_des_taches ? 0 : WS_EX_TOOLWINDOW;
    auto f = creer_la_fenetre(nouvelle.label, nouvelle.titre, nouvelle.taille_logique, style, etendu);
    if (!f) {
        return Echec(f.error());
    }
    Fenetre& fenetre = **f;
    fenetre.accueil = fmt::format("{}{}", origine_des_pages, nouvelle.page);
    fenetre.transparente = nouvelle.transparente;
    fenetre.apres_la_principale = nouvelle.apres_la_principale && !principale_partie_;
    if (!fenetre.apres_la_principale) {
        donner_sa_vue(fenetre);
    }
    ::ShowWindow(fenetre.hwnd, SW_SHOWNOACTIVATE);
    return {};
}

Resultat<void> ApplicationWin32::demander(std::string_view label, DemandeFenetre demande)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    HWND w = f->hwnd;
    const bool visible = ::IsWindowVisible(w) != FALSE;
    switch (demande) {
    case DemandeFenetre::montrer:
        if (!visible) {
            ::ShowWindow(w, std::exchange(f->maximiser_au_retour, false) ? SW_SHOWMAXIMIZED : SW_SHOW);
        }
        break;
    case DemandeFenetre::cacher: ::ShowWindow(w, SW_HIDE); break;
    case DemandeFenetre::focus:
        if (::IsIconic(w) != FALSE) {
            ::ShowWindow(w, SW_RESTORE);
        }
        ::SetForegroundWindow(w);
        if (f->vue) {
            f->vue->donner_le_focus();
        }
        break;
    case DemandeFenetre::minimiser: ::ShowWindow(w, SW_MINIMIZE); break;
    case DemandeFenetre::deminimiser:
        if (::IsIconic(w) != FALSE) {
            ::ShowWindow(w, SW_RESTORE);
        }
        break;
    case DemandeFenetre::basculer_maximisation:
        if (!visible) {
            f->maximiser_au_retour = !f->maximiser_au_retour;
        } else {
            ::ShowWindow(w, ::IsZoomed(w) != FALSE ? SW_RESTORE : SW_MAXIMIZE);
        }
        break;
    case DemandeFenetre::maximiser:
        if (!visible) {
            f->maximiser_au_retour = true;
        } else {
            ::ShowWindow(w, SW_MAXIMIZE);
        }
        break;
    case DemandeFenetre::demaximiser:
        if (!visible) {
            f->maximiser_au_retour = false;
        } else if (::IsZoomed(w) != FALSE) {
            ::ShowWindow(w, SW_RESTORE);
        }
        break;
    case DemandeFenetre::fermer:
        // As the title bar's button: the shell's hook may keep it open.
        ::PostMessageW(w, WM_CLOSE, 0, 0);
        break;
    case DemandeFenetre::commencer_deplacement:
        ::ReleaseCapture();
        ::PostMessageW(w, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        break;
    }
    return {};
}

Resultat<EtatFenetre> ApplicationWin32::etat_de_la_fenetre(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    HWND w = f->hwnd;
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(w, GWL_STYLE));
    EtatFenetre etat;
    etat.visible = ::IsWindowVisible(w) != FALSE;
    etat.minimisee = ::IsIconic(w) != FALSE;
    etat.maximisee = etat.visible ? ::IsZoomed(w) != FALSE : f->maximiser_au_retour;
    etat.plein_ecran = f->plein_ecran;
    etat.focus = ::GetForegroundWindow() == w;
    etat.decoree = (style & WS_CAPTION) == WS_CAPTION;
    etat.redimensionnable = (style & WS_THICKFRAME) != 0;
    RECT cadre{};
    ::GetWindowRect(w, &cadre);
    etat.cadre = {cadre.left, cadre.top, cadre.right - cadre.left, cadre.bottom - cadre.top};
    etat.echelle = static_cast<double>(::GetDpiForWindow(w)) / USER_DEFAULT_SCREEN_DPI;
    etat.titre = titre_de(w);
    etat.theme = theme_des_applications();
    return etat;
}

} // namespace quillmoor::plateforme::systeme::win32

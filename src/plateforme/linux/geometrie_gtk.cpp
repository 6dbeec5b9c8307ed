// Where windows are and how large, on which monitors, and what the window
// manager lets the user do to their frame.
#include "plateforme/linux/application_gtk_interne.hpp"

#include "plateforme/textes_des_fenetres.hpp"

#include <fmt/format.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quillmoor::plateforme::systeme::gtk {
namespace {

Moniteur decrire(GdkMonitor* m, int rang)
{
    const int e = gdk_monitor_get_scale_factor(m);
    GdkRectangle zone{};
    GdkRectangle travail{};
    gdk_monitor_get_geometry(m, &zone);
    gdk_monitor_get_workarea(m, &travail);
    const char* modele = gdk_monitor_get_model(m);
    return Moniteur{
        .nom = modele != nullptr ? modele : fmt::format("moniteur {}", rang),
        .zone = {zone.x * e, zone.y * e, zone.width * e, zone.height * e},
        .zone_de_travail = {travail.x * e, travail.y * e, travail.width * e, travail.height * e},
        .echelle = static_cast<double>(e),
        .principal = gdk_monitor_is_primary(m) != 0,
    };
}

} // namespace

bool sous_wayland(GtkWindow* fenetre)
{
#ifdef GDK_WINDOWING_WAYLAND
    return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(fenetre)));
#else
    (void)fenetre;
    return false;
#endif
}

// A Wayland compositor never tells a window where it is, only on which outputs
// it shows: the origin of its monitor stands for its position there, so that a
// kept placement is still judged visible on the monitors of the next launch.
Point position_logique(GtkWindow* fenetre)
{
    int x = 0;
    int y = 0;
    if (!sous_wayland(fenetre)) {
        gtk_window_get_position(fenetre, &x, &y);
        return Point{x, y};
    }
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(fenetre));
    GdkMonitor* m = g != nullptr ? gdk_display_get_monitor_at_window(gdk_window_get_display(g), g) : nullptr;
    if (m != nullptr) {
        GdkRectangle zone{};
        gdk_monitor_get_geometry(m, &zone);
        return Point{zone.x, zone.y};
    }
    return Point{x, y};
}

std::vector<Moniteur> ApplicationGtk::moniteurs() const
{
    std::vector<Moniteur> liste;
    GdkDisplay* affichage = gdk_display_get_default();
    if (affichage == nullptr) {
        return liste;
    }
    const int n = gdk_display_get_n_monitors(affichage);
    for (int i = 0; i < n; ++i) {
        liste.push_back(decrire(gdk_display_get_monitor(affichage, i), i));
    }
    return liste;
}

// GTK 3 speaks in logical pixels; physical = logical × the window's (integer) scale.
Resultat<Point> ApplicationGtk::position_exterieure(std::string_view label) const
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    const Point p = position_logique(*w);
    const int e = gtk_widget_get_scale_factor(GTK_WIDGET(*w));
    return Point{p.x * e, p.y * e};
}

Resultat<Taille> ApplicationGtk::taille_interieure(std::string_view label) const
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    int l = 0;
    int h = 0;
    gtk_window_get_size(*w, &l, &h);
    const int e = gtk_widget_get_scale_factor(GTK_WIDGET(*w));
    return Taille{static_cast<std::uint32_t>(std::max(0, l * e)), static_cast<std::uint32_t>(std::max(0, h * e))};
}

Resultat<double> ApplicationGtk::facteur_d_echelle(std::string_view label) const
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(*w)));
}

Resultat<std::optional<Moniteur>> ApplicationGtk::moniteur_de_la_fenetre(std::string_view label) const
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(*w));
    if (g == nullptr) {
        return std::optional<Moniteur>{};
    }
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(g), g);
    return m != nullptr ? std::optional(decrire(m, 0)) : std::nullopt;
}

Resultat<std::optional<Moniteur>> ApplicationGtk::moniteur_principal() const
{
    GdkDisplay* affichage = gdk_display_get_default();
    if (affichage == nullptr) {
        return Echec("aucun affichage");
    }
    GdkMonitor* m = gdk_display_get_primary_monitor(affichage);
    if (m == nullptr && gdk_display_get_n_monitors(affichage) > 0) {
        m = gdk_display_get_monitor(affichage, 0); // some X servers name no primary monitor
    }
    return m != nullptr ? std::optional(decrire(m, 0)) : std::nullopt;
}

Resultat<void> ApplicationGtk::fixer_la_taille_physique(std::string_view label, Taille taille)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    const auto e = static_cast<std::uint32_t>(std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(*w))));
    return fixer_la_taille_logique(label, Taille{taille.largeur / e, taille.hauteur / e});
}

Resultat<void> ApplicationGtk::fixer_la_taille_logique(std::string_view label, Taille taille)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    if (taille.largeur == 0 || taille.hauteur == 0) {
        return Echec("taille nulle");
    }
    constexpr std::uint32_t plafond = 1U << 20U; // GTK takes ints
    const Taille demandee{std::min(taille.largeur, plafond), std::min(taille.hauteur, plafond)};
    if (Fenetre* f = trouver_pour_changer(label); f != nullptr) {
        f->taille_demandee = demandee;
    }
    gtk_window_resize(*w, static_cast<int>(demandee.largeur), static_cast<int>(demandee.hauteur));
    return {};
}

// Limits are the page's size, as gtk_window_resize and gtk_window_get_size count it.
// The window's own hints count client-side decorations (shadow and title bar, under
// GNOME's Wayland): a minimum hinted there would leave the page smaller by that much.
// The minimum is therefore the view's size request, which GTK enlarges by the
// decorations; GTK also raises a maximum to at least that, so a fixed size
// (maximum = minimum) holds with or without decorations.
void ApplicationGtk::appliquer_les_limites(Fenetre& f)
{
    const std::optional<Taille> minimum = f.epinglee ? f.epinglee : f.minimum;
    const std::optional<Taille> maximum = f.epinglee ? f.epinglee : f.maximum;
    if (f.vue != nullptr) {
        gtk_widget_set_size_request(GTK_WIDGET(f.vue), minimum ? static_cast<int>(minimum->largeur) : -1,
                                    minimum ? static_cast<int>(minimum->hauteur) : -1);
    }
    GdkGeometry limites{};
    int masque = 0;
    if (maximum) {
        limites.max_width = static_cast<int>(maximum->largeur);
        limites.max_height = static_cast<int>(maximum->hauteur);
        masque |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(f.fenetre, nullptr, &limites, static_cast<GdkWindowHints>(masque));
}

Resultat<void> ApplicationGtk::fixer_la_taille_minimale(std::string_view label, Taille logique)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    f->minimum = logique;
    appliquer_les_limites(*f);
    return {};
}

Resultat<void> ApplicationGtk::fixer_la_taille_maximale(std::string_view label, std::optional<Taille> logique)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    f->maximum = logique;
    appliquer_les_limites(*f);
    return {};
}

Resultat<void> ApplicationGtk::deplacer(std::string_view label, Point physique)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    if (sous_wayland(*w)) {
        return Echec("le compositeur place lui-meme les fenetres");
    }
    const int e = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(*w)));
    gtk_window_move(*w, physique.x / e, physique.y / e);
    return {};
}

Resultat<void> ApplicationGtk::fixer_redimensionnable(std::string_view label, bool oui)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    f->redimensionnable = oui;
    // Under X11 the limits alone hold a window of one size (see Fenetre). A
    // Wayland compositor takes limits and size together at the next commit,
    // where GTK's own flag pins the new size, and without it GTK would later
    // restore the door's size from a maximize instead of the one asked.
    const bool d_une_seule_taille = f->minimum && f->maximum && *f->minimum == *f->maximum;
    const bool tenue_par_ses_limites = d_une_seule_taille && !sous_wayland(f->fenetre);
    gtk_window_set_resizable(f->fenetre, oui || tenue_par_ses_limites ? TRUE : FALSE);
    // Freed from one size while shown under Wayland (see Fenetre::Replacement):
    // once the requests of this pass are all made, the window is placed anew.
    if (oui && d_une_seule_taille && sous_wayland(f->fenetre) && gtk_widget_get_mapped(GTK_WIDGET(f->fenetre)) != 0 &&
        f->replacement == Fenetre::Replacement::aucun) {
        f->replacement = Fenetre::Replacement::demande;
        sur_la_boucle([this, label = f->label] { replacer(label); });
    }
    return {};
}

void ApplicationGtk::replacer(const std::string& label)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr || f->replacement != Fenetre::Replacement::demande) {
        return;
    }
    GtkWindow* w = f->fenetre;
    if (!f->redimensionnable || gtk_widget_get_mapped(GTK_WIDGET(w)) == 0) {
        finir_le_replacement(*f); // back to one size, or hidden meanwhile: placed anew when shown
        return;
    }
    int largeur = 0;
    int hauteur = 0;
    gtk_window_get_size(w, &largeur, &hauteur);
    if (f->taille_demandee) {
        largeur = static_cast<int>(f->taille_demandee->largeur);
        hauteur = static_cast<int>(f->taille_demandee->hauteur);
    }
    f->epinglee =
        Taille{static_cast<std::uint32_t>(std::max(1, largeur)), static_cast<std::uint32_t>(std::max(1, hauteur))};
    appliquer_les_limites(*f);
    gtk_window_resize(w, largeur, hauteur);
    f->replacement = Fenetre::Replacement::montree;
    gtk_widget_hide(GTK_WIDGET(w));
    gtk_widget_show(GTK_WIDGET(w));
}

// The compositor has the first frame of the window shown again, pinned: it is
// placed; its own limits come back.
void ApplicationGtk::apres_la_premiere_image(GdkFrameClock* horloge, gpointer donnees)
{
    auto* a = static_cast<ApplicationGtk*>(donnees);
    g_signal_handlers_disconnect_by_func(horloge, reinterpret_cast<gpointer>(&apres_la_premiere_image), donnees);
    for (auto& [label, f] : a->fenetres_) {
        if (f.replacement == Fenetre::Replacement::configuree &&
            gtk_widget_get_frame_clock(GTK_WIDGET(f.fenetre)) == horloge) {
            a->finir_le_replacement(f);
        }
    }
}

void ApplicationGtk::finir_le_replacement(Fenetre& f)
{
    f.replacement = Fenetre::Replacement::aucun;
    f.epinglee.reset();
    appliquer_les_limites(f);
    if (std::exchange(f.maximiser_apres_le_replacement, false)) {
        // After the limits, which leave with the next commit (as for any maximize under Wayland).
        sur_la_boucle([this, label = f.label] {
            if (const Fenetre* encore = trouver(label); encore != nullptr) {
                gtk_window_maximize(encore->fenetre);
            }
        });
    }
}

Resultat<void> ApplicationGtk::fixer_maximisable(std::string_view label, bool oui)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(*w));
    if (g == nullptr) {
        return Echec("fenetre pas encore realisee");
    }
    // With GDK_FUNC_ALL, the other bits name the functions taken away.
    gdk_window_set_functions(g, oui ? GDK_FUNC_ALL : static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
    return {};
}

Resultat<void> ApplicationGtk::fixer_plein_ecran(std::string_view label, bool oui)
{
    auto w = fenetre_gtk(label);
    if (!w) {
        return Echec(w.error());
    }
    if (oui) {
        gtk_window_fullscreen(*w);
    } else {
        gtk_window_unfullscreen(*w);
    }
    return {};
}

} // namespace quillmoor::plateforme::systeme::gtk

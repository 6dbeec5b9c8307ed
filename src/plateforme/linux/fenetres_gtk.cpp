// The windows: the main one and the others, found by label, their state, and
// what the shell asks of them.
#include "commun/aleatoire.hpp"
#include "commun/chronologie.hpp"
#include "plateforme/linux/application_gtk_interne.hpp"
#include "plateforme/textes_des_fenetres.hpp"

#include <fmt/format.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace quillmoor::plateforme::systeme::gtk {
namespace {

// X11 window managers refuse focus to requests older than the user's last
// action; a second launch comes from another process, so ask the server's clock.
guint32 horodatage_pour_le_focus(GtkWindow* fenetre)
{
#ifdef GDK_WINDOWING_X11
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(fenetre));
    // There is no GDK window before the widget is realized, and under Wayland it is not an X11
    // one; both cases fall back to GDK_CURRENT_TIME.
    if (g != nullptr && GDK_IS_X11_WINDOW(g)) {
        return gdk_x11_get_server_time(g);
    }
#endif
    return GDK_CURRENT_TIME;
}

// GTK sends new size limits to the window manager only at its next resize pass,
// while a maximize request leaves at once: a window just leaving a fixed size
// (the entry mode) would still look unresizable and the manager would refuse.
// Under X11 that pass follows the frame clock, which an idle callback may well
// precede when a frame was just drawn: it is run here, before the request.
// Wayland compositors take both with the window's next commit; there the
// request waits for an idle moment, as GTK's own pass does.
void maximiser_apres_les_limites(GtkWindow* w)
{
    if (!sous_wayland(w)) {
        gtk_container_check_resize(GTK_CONTAINER(w));
        gtk_window_maximize(w);
        return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer fenetre) -> gboolean {
            gtk_window_maximize(GTK_WINDOW(fenetre));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(w), g_object_unref);
}

// The size a window has in its user's hands: none while it is maximized,
// tiled, full-screen or minimized, when the window manager chose it.
std::optional<Taille> taille_de_l_utilisateur(GtkWindow* w)
{
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    if (g == nullptr || gtk_widget_get_mapped(GTK_WIDGET(w)) == 0) {
        return std::nullopt;
    }
    constexpr auto choisie_par_le_gestionnaire =
        GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_ICONIFIED;
    if ((gdk_window_get_state(g) & choisie_par_le_gestionnaire) != 0) {
        return std::nullopt;
    }
    int largeur = 0;
    int hauteur = 0;
    gtk_window_get_size(w, &largeur, &hauteur);
    // Checked before the casts: a negative size would become a huge unsigned one, -1 turning into
    // 4294967295.
    if (largeur <= 0 || hauteur <= 0) {
        return std::nullopt;
    }
    return Taille{static_cast<std::uint32_t>(largeur), static_cast<std::uint32_t>(hauteur)};
}

} // namespace

// The pointer leads into fenetres_ and dangles once the window's destroy handler erases the entry,
// so don't keep it across calls that may close the window.
const Fenetre* ApplicationGtk::trouver(std::string_view label) const
{
    auto it = fenetres_.find(label);
    return it == fenetres_.end() ? nullptr : &it->second;
}

// Accepts the top-level window or its web view, so a signal from either leads to the same entry.
// Null means the window isn't registered yet or is already erased.
const Fenetre* ApplicationGtk::trouver(GtkWidget* widget) const
{
    for (const auto& [label, f] : fenetres_) {
        if (GTK_WIDGET(f.fenetre) == widget || GTK_WIDGET(f.vue) == widget) {
            return &f;
        }
    }
    return nullptr;
}

Fenetre* ApplicationGtk::trouver_pour_changer(std::string_view label)
{
    auto it = fenetres_.find(label);
    return it == fenetres_.end() ? nullptr : &it->second;
}

Resultat<GtkWindow*> ApplicationGtk::fenetre_gtk(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    return f->fenetre;
}

// The labels are copies, so a caller can close windows while going through the list.
std::vector<std::string> ApplicationGtk::fenetres() const
{
    std::vector<std::string> labels;
    labels.reserve(fenetres_.size());
    for (const auto& [label, f] : fenetres_) {
        labels.push_back(label);
    }
    return labels;
}

void ApplicationGtk::creer_la_principale()
{
    const ConfigurationFenetre& c = configuration_.fenetre_principale;
    Fenetre f;
    f.label = c.label;
    f.jeton = jeton_aleatoire(24);
    f.vue = creer_la_vue_du_pont(f);
    GtkWidget* vue = GTK_WIDGET(f.vue);

    GtkWidget* fenetre = gtk_application_window_new(application_.get());
    f.fenetre = GTK_WINDOW(fenetre);
    gtk_window_set_title(f.fenetre, c.titre.c_str());
    gtk_window_set_default_size(f.fenetre, c.largeur, c.hauteur);
    f.minimum = Taille{static_cast<std::uint32_t>(c.largeur_min), static_cast<std::uint32_t>(c.hauteur_min)};
    f.maximum = Taille{static_cast<std::uint32_t>(c.largeur_max), static_cast<std::uint32_t>(c.hauteur_max)};
    appliquer_les_limites(f);
    gtk_window_set_position(f.fenetre, GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    gtk_widget_show(vue);
    // Keys go to the page from the first moment the window shows.
    gtk_widget_grab_focus(vue);
    brancher_les_evenements(fenetre);

    f.accueil = fmt::format("{}{}", racine_des_pages, c.contenu);
    filtrer_puis_charger(f.vue, f.accueil);
    if (c.visible) {
        gtk_widget_show(fenetre);
    }
    fenetres_.emplace(f.label, std::move(f));
}

Resultat<void> ApplicationGtk::creer_une_fenetre(const NouvelleFenetre& nouvelle)
{
    if (fenetres_.contains(nouvelle.label)) {
        return Echec(plateforme::fenetre_deja_la(nouvelle.label));
    }
    if (contexte_web_ == nullptr) {
        return Echec(std::string(plateforme::application_pas_encore_construite));
    }
    Fenetre f;
    f.label = nouvelle.label;
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_application(GTK_WINDOW(fenetre), application_.get());
    f.fenetre = GTK_WINDOW(fenetre);
    gtk_window_set_title(f.fenetre, nouvelle.titre.c_str());
    gtk_window_set_default_size(f.fenetre, static_cast<int>(nouvelle.taille_logique.largeur),
                                static_cast<int>(nouvelle.taille_logique.hauteur));
    f.redimensionnable = nouvelle.redimensionnable;
    gtk_window_set_resizable(f.fenetre, nouvelle.redimensionnable ? TRUE : FALSE);
    gtk_window_set_decorated(f.fenetre, nouvelle.decoree ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(f.fenetre, nouvelle.dans_la_barre_des_taches ? FALSE : TRUE);
    gtk_window_set_position(f.fenetre, GTK_WIN_POS_CENTER);
    if (nouvelle.transparente) {
        GdkScreen* ecran = gtk_widget_get_screen(fenetre);
        if (GdkVisual* visuel = gdk_screen_get_rgba_visual(ecran); visuel != nullptr) {
            gtk_widget_set_visual(fenetre, visuel);
        }
        gtk_widget_set_app_paintable(fenetre, TRUE);
    }
    brancher_les_evenements(fenetre);
    f.accueil = fmt::format("{}{}", racine_des_pages, nouvelle.page);
    // WebKit starts a web process with each view: one started while the main
    // page's own starts and loads would share the cores with it.
    f.transparente = nouvelle.transparente;
    f.vue_en_attente = nouvelle.apres_la_principale && !principale_partie_;
    if (!f.vue_en_attente) {
        donner_sa_vue(f);
    }
    gtk_widget_show(fenetre);
    fenetres_.emplace(f.label, std::move(f));
    return {};
}

void ApplicationGtk::donner_sa_vue(Fenetre& f)
{
    f.vue_en_attente = false;
    f.vue = creer_une_vue_sans_pont(f.transparente);
    GtkWidget* vue = GTK_WIDGET(f.vue);
    gtk_container_add(GTK_CONTAINER(f.fenetre), vue);
    gtk_widget_show(vue);
    filtrer_puis_charger(f.vue, f.accueil);
    marquer(fmt::format("vue {} creee", f.label));
}

void ApplicationGtk::donner_leurs_vues_aux_fenetres_en_attente()
{
    principale_partie_ = true;
    for (auto& [label, f] : fenetres_) {
        if (f.vue_en_attente) {
            donner_sa_vue(f);
        }
    }
}

Resultat<void> ApplicationGtk::demander(std::string_view label, DemandeFenetre demande)
{
    Fenetre* f = trouver_pour_changer(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    GtkWindow* w = f->fenetre;
    switch (demande) {
    case DemandeFenetre::montrer: gtk_widget_show(GTK_WIDGET(w)); break;
    case DemandeFenetre::cacher:
        if (f->replacement != Fenetre::Replacement::aucun) {
            finir_le_replacement(*f); // hidden before it was placed: it will be when shown
        }
        if (sous_wayland(w) && gtk_widget_get_visible(GTK_WIDGET(w)) != 0) {
            f->taille_au_retour = taille_de_l_utilisateur(w);
        }
        gtk_widget_hide(GTK_WIDGET(w));
        break;
    case DemandeFenetre::focus:
        // GTK presents the window with the token of the second launch that asks
        // (see nouvelle_application), so the compositor lets it come forward.
        gtk_window_present_with_time(w, horodatage_pour_le_focus(w));
        break;
    case DemandeFenetre::minimiser: gtk_window_iconify(w); break;
    case DemandeFenetre::deminimiser: gtk_window_deiconify(w); break;
    case DemandeFenetre::basculer_maximisation:
        if (gtk_window_is_maximized(w)) {
            gtk_window_unmaximize(w);
        } else if (f->replacement != Fenetre::Replacement::aucun) {
            f->maximiser_apres_le_replacement = true;
        } else {
            maximiser_apres_les_limites(w);
        }
        break;
    case DemandeFenetre::fermer: gtk_window_close(w); break;
    case DemandeFenetre::maximiser:
        if (f->replacement != Fenetre::Replacement::aucun) {
            f->maximiser_apres_le_replacement = true; // pinned meanwhile: the compositor would refuse
        } else {
            maximiser_apres_les_limites(w);
        }
        break;
    case DemandeFenetre::demaximiser: gtk_window_unmaximize(w); break;
    case DemandeFenetre::commencer_deplacement: {
        GdkDisplay* affichage = gtk_widget_get_display(GTK_WIDGET(w));
        GdkSeat* siege = gdk_display_get_default_seat(affichage);
        GdkDevice* pointeur = siege != nullptr ? gdk_seat_get_pointer(siege) : nullptr;
        if (pointeur == nullptr) {
            return Echec("aucun pointeur pour deplacer la fenetre");
        }
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointeur, nullptr, &x, &y);
        gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
        break;
    }
    }
    return {};
}

Resultat<EtatFenetre> ApplicationGtk::etat_de_la_fenetre(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    GtkWindow* w = f->fenetre;
    EtatFenetre etat;
    etat.visible = gtk_widget_get_visible(GTK_WIDGET(w)) != 0;
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w)); g != nullptr) {
        const GdkWindowState s = gdk_window_get_state(g);
        etat.minimisee = (s & GDK_WINDOW_STATE_ICONIFIED) != 0;
        etat.maximisee = (s & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        etat.plein_ecran = (s & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }
    etat.focus = gtk_window_is_active(w) != 0;
    etat.decoree = gtk_window_get_decorated(w) != 0;
    etat.redimensionnable = f->redimensionnable;
    const int echelle = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    const Point position = position_logique(w);
    etat.cadre.x = position.x;
    etat.cadre.y = position.y;
    gtk_window_get_size(w, &etat.cadre.largeur, &etat.cadre.hauteur);
    etat.cadre = {etat.cadre.x * echelle, etat.cadre.y * echelle, etat.cadre.largeur * echelle,
                  etat.cadre.hauteur * echelle};
    etat.echelle = echelle;
    const char* titre = gtk_window_get_title(w);
    etat.titre = titre != nullptr ? titre : "";
    gboolean sombre = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &sombre, nullptr);
    etat.theme = sombre != 0 ? "dark" : "light";
    return etat;
}

} // namespace quillmoor::plateforme::systeme::gtk

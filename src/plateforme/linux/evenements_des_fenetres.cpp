// What happens to windows, told to the shell: a close request (which it may
// refuse), moves, resizes, focus, and the end of a window.
#include "plateforme/linux/application_gtk_interne.hpp"

namespace quillmoor::plateforme::systeme::gtk {

// The raw application pointer is the user data of every handler here, so the application must
// outlive the windows it is connected to.
void ApplicationGtk::brancher_les_evenements(GtkWidget* fenetre)
{
    g_signal_connect(fenetre, "delete-event", G_CALLBACK(sur_la_fermeture), this);
    g_signal_connect(fenetre, "configure-event", G_CALLBACK(sur_la_configuration), this);
    g_signal_connect(fenetre, "focus-in-event", G_CALLBACK(sur_le_focus), this);
    g_signal_connect(fenetre, "focus-out-event", G_CALLBACK(sur_le_focus), this);
    // Swapped, so the application arrives first and the widget second. The event goes out before
    // the entry is erased, because signaler needs that entry to find the label.
    g_signal_connect_swapped(fenetre, "destroy", G_CALLBACK(+[](ApplicationGtk* a, GtkWidget* w) {
                                 a->signaler(w, TypeEvenementFenetre::detruite);
                                 if (const Fenetre* morte = a->trouver(w); morte != nullptr) {
                                     a->fenetres_.erase(morte->label);
                                 }
                             }),
                             this);
}

// A widget without an entry in fenetres_ is ignored. `empecher` is written only after the shell's
// callback has run, so the caller must initialise it.
void ApplicationGtk::signaler(GtkWidget* widget, TypeEvenementFenetre type, bool* empecher)
{
    const Fenetre* f = trouver(widget);
    if (f == nullptr || !crochets_.evenement_fenetre) {
        return;
    }
    EvenementFenetre e{.label = f->label, .type = type};
    crochets_.evenement_fenetre(e);
    if (empecher != nullptr) {
        *empecher = e.empecher_la_fermeture;
    }
}

gboolean ApplicationGtk::sur_la_fermeture(GtkWidget* widget, GdkEvent*, gpointer donnees)
{
    // Stays false when nobody listens, and the close then goes ahead: FALSE lets GTK destroy the
    // window, TRUE stops it there.
    bool empecher = false;
    static_cast<ApplicationGtk*>(donnees)->signaler(widget, TypeEvenementFenetre::fermeture_demandee, &empecher);
    return empecher ? TRUE : FALSE;
}

gboolean ApplicationGtk::sur_la_configuration(GtkWidget* widget, GdkEventConfigure*, gpointer donnees)
{
    auto* a = static_cast<ApplicationGtk*>(donnees);
    if (const Fenetre* f = a->trouver(widget); f != nullptr && f->replacement != Fenetre::Replacement::aucun) {
        // Being placed anew: the compositor's first answer to the window shown
        // again. The frame that follows is its first; once it is in, it is freed.
        Fenetre* changee = a->trouver_pour_changer(f->label);
        if (changee->replacement == Fenetre::Replacement::montree) {
            changee->replacement = Fenetre::Replacement::configuree;
            if (GdkFrameClock* horloge = gtk_widget_get_frame_clock(widget); horloge != nullptr) {
                g_signal_connect_after(horloge, "after-paint", G_CALLBACK(apres_la_premiere_image), a);
            } else {
                a->finir_le_replacement(*changee);
            }
        }
        return FALSE;
    }
    if (const Fenetre* f = a->trouver(widget); f != nullptr && f->taille_au_retour) {
        // Shown again: this size is GTK's own, not the user's. The user's is
        // asked for instead, and its own event will follow.
        Fenetre* changee = a->trouver_pour_changer(f->label);
        const Taille t = *changee->taille_au_retour;
        changee->taille_au_retour.reset();
        gtk_window_resize(changee->fenetre, static_cast<int>(t.largeur), static_cast<int>(t.hauteur));
        return FALSE;
    }
    a->signaler(widget, TypeEvenementFenetre::deplacee);
    a->signaler(widget, TypeEvenementFenetre::redimensionnee);
    return FALSE;
}

gboolean ApplicationGtk::sur_le_focus(GtkWidget* widget, GdkEventFocus* evenement, gpointer donnees)
{
    static_cast<ApplicationGtk*>(donnees)->signaler(widget, evenement->in != 0 ? TypeEvenementFenetre::focus_gagne
                                                                               : TypeEvenementFenetre::focus_perdu);
    return FALSE;
}

} // namespace quillmoor::plateforme::systeme::gtk

/*
 * Decides, at each close request of the main window, between the tray, the task bar and quitting.
 * Two flags remember what the last close did; focus clears both, and the arrival or departure of
 * the tray's host moves the window from one state to the other.
 */
#include "bureau/rangement.hpp"

#include "commun/diagnostic.hpp"

#include <utility>

namespace quillmoor::bureau {

using plateforme::DemandeFenetre;
using plateforme::TypeEvenementFenetre;

RangementDeLaPrincipale::RangementDeLaPrincipale(plateforme::Boucle& boucle, plateforme::Fenetres& fenetres,
                                                 const plateforme::Plateau& plateau, std::function<void()> quitter)
    : boucle_(boucle), fenetres_(fenetres), plateau_(plateau), quitter_(std::move(quitter))
{
}

void RangementDeLaPrincipale::recevoir(plateforme::EvenementFenetre& evenement)
{
    if (evenement.label != "main") {
        return;
    }
    if (evenement.type == TypeEvenementFenetre::focus_gagne) {
        cachee_ = false;
        reduite_ = false;
        return;
    }
    if (evenement.type != TypeEvenementFenetre::fermeture_demandee) {
        return;
    }
    if (plateau_.hote_present()) {
        // Into the tray, by the shell's own close rule.
        reduite_ = false;
        cachee_ = true;
        return;
    }
    // Without a host, a first close minimizes and a second one asks to quit; if focus came in
    // between, the second only minimizes again.
    evenement.empecher_la_fermeture = true;
    if (reduite_) {
        // Lowered before the request, so that if the quit does not go through, the next close
        // minimizes instead of asking again.
        reduite_ = false;
        if (quitter_) {
            quitter_();
        }
        return;
    }
    reduire();
}

void RangementDeLaPrincipale::changement_d_hote(bool present)
{
    if (present && reduite_) {
        reduite_ = false;
        cachee_ = true;
        (void)fenetres_.demander("main", DemandeFenetre::cacher);
    } else if (!present && cachee_ && plateforme::principale_fermee(boucle_, fenetres_)) {
        // The window is shown before `reduire` minimizes it, since a hidden one has no place in
        // the task bar to be brought back from.
        cachee_ = false;
        (void)fenetres_.demander("main", DemandeFenetre::montrer);
        reduire();
    }
}

void RangementDeLaPrincipale::reduire()
{
    reduite_ = true;
    (void)fenetres_.demander("main", DemandeFenetre::minimiser);
    if (!signale_) {
        signale_ = true;
        diagnostic("plateau", "aucune zone de notification : la fenetre fermee reste reduite dans la barre des "
                              "taches, et la fermer encore quitte Quillmoor");
    }
}

} // namespace quillmoor::bureau

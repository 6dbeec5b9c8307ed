#pragma once

#include "plateforme/application.hpp"
#include "plateforme/boucle.hpp"
#include "plateforme/coquille.hpp"
#include "plateforme/plateau.hpp"

#include <functional>

namespace quillmoor::bureau {

// Where a closed main window goes. With a host showing the tray icon, into
// the tray (the icon brings it back and quits). Without one nothing could
// bring it back, so it stays minimized in the task bar; closed again before
// the user came back to it (the desktop's own "Quit", or a compositor that
// does not minimize), it asks to quit. A host that appears takes a window
// minimized so; one that goes gives back a window it held.
class RangementDeLaPrincipale {
public:
    // `quitter` is the quit request through the guard.
    RangementDeLaPrincipale(plateforme::Boucle& boucle, plateforme::Fenetres& fenetres,
                            const plateforme::Plateau& plateau, std::function<void()> quitter);

    // The main window's close requests and focus. A close it deals with is kept
    // from closing; with a host it only notes the close, and leaves the window
    // to the shell's close rule, which hides it.
    void recevoir(plateforme::EvenementFenetre& evenement);
    // The tray's host came or went.
    void changement_d_hote(bool present);

private:
    void reduire();

    plateforme::Boucle& boucle_;
    plateforme::Fenetres& fenetres_;
    const plateforme::Plateau& plateau_;
    std::function<void()> quitter_;
    bool cachee_ = false;  // in the tray after a close
    bool reduite_ = false; // minimized after a close, not come back to since
    bool signale_ = false; // the line below was written
};

} // namespace quillmoor::bureau

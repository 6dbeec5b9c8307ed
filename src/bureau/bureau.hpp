#pragma once

#include "bureau/liens_profonds.hpp"
#include "plateforme/coffre.hpp"
#include "plateforme/demarrage_systeme.hpp"
#include "plateforme/notifications.hpp"
#include "plateforme/plateau.hpp"

namespace quillmoor::bureau {

// What the desktop-integration commands work with; built once by start-up.
struct Bureau {
    plateforme::Coffre& coffre;
    plateforme::Notifications& notifications;
    plateforme::DemarrageSysteme& demarrage;
    plateforme::Plateau& plateau;
    LiensProfonds& liens;
};

} // namespace quillmoor::bureau

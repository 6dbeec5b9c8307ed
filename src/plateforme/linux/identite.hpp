#pragma once

#include <string>

namespace quillmoor::plateforme::systeme {

// Gives the program the launcher's id (`fr.brenvik.dashboard`, the desktop
// file's name) as its Wayland app_id and as the instance of its X11 WM_CLASS:
// desktops match a window to its launcher by these, for its icon, its dock
// entry and the activation a launch asked for. Call it before GTK starts.
void prendre_le_nom_du_lanceur(const std::string& identifiant);

} // namespace quillmoor::plateforme::systeme

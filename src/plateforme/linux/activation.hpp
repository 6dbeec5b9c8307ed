#pragma once

#include <gtk/gtk.h>

namespace quillmoor::plateforme::systeme {

// Wayland launchers (and browsers opening a brenvik: link) hand the program an
// activation token in XDG_ACTIVATION_TOKEN, while GTK 3 only knows
// DESKTOP_STARTUP_ID, which it reads when a window first shows. Copies the
// token over when only the Wayland one is set, and keeps it for a second
// launch to hand over. Call it before any other thread exists: it changes the
// environment.
void reprendre_le_jeton_d_activation();

// The application object of this program. A second launch gives the running
// instance its launcher's token (as "desktop-startup-id", which GTK then
// presents the window with): GTK's own application drops it, because creating
// it clears the variable before anything reads it.
GtkApplication* nouvelle_application(const char* identifiant, GApplicationFlags options);

} // namespace quillmoor::plateforme::systeme

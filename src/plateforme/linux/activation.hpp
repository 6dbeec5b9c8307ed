#pragma once

namespace quillmoor::plateforme::systeme {

// Wayland launchers (and browsers opening a brenvik: link) hand the program an
// activation token in XDG_ACTIVATION_TOKEN, while GTK 3 only knows
// DESKTOP_STARTUP_ID: it forwards that one from a second launch to the running
// instance, which then presents its window with it so the compositor raises it.
// Copies the token over when only the Wayland one is set. Call it before any
// other thread exists: it changes the environment.
void reprendre_le_jeton_d_activation();

} // namespace quillmoor::plateforme::systeme

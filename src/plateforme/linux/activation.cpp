#include "plateforme/linux/activation.hpp"

#include <glib.h>

namespace quillmoor::plateforme::systeme {

void reprendre_le_jeton_d_activation()
{
    const gchar* jeton = g_getenv("XDG_ACTIVATION_TOKEN");
    if (jeton == nullptr || *jeton == '\0' || g_getenv("DESKTOP_STARTUP_ID") != nullptr) {
        return;
    }
    g_setenv("DESKTOP_STARTUP_ID", jeton, TRUE);
    // Programs this one starts (the browser) must not reuse a spent token.
    g_unsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace quillmoor::plateforme::systeme

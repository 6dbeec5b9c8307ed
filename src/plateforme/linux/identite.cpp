#include "plateforme/linux/identite.hpp"

#include <glib.h>

namespace quillmoor::plateforme::systeme {

void prendre_le_nom_du_lanceur(const std::string& identifiant)
{
    // GTK names the Wayland app_id and the WM_CLASS instance after the
    // program's name (the class: see ApplicationGtk::construire).
    g_set_prgname(identifiant.c_str());
}

} // namespace quillmoor::plateforme::systeme

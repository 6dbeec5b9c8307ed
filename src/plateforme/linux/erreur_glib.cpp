/*
 * Turns a GLib error into an owned string, copying the message before the guard releases the error
 * on return.
 */
#include "plateforme/linux/erreur_glib.hpp"

#include "plateforme/linux/glib_ptr.hpp"

namespace quillmoor::plateforme::systeme {

std::string texte_d_erreur(GError* brute, std::string_view sans_message)
{
    const ErreurPtr erreur(brute);
    return erreur ? std::string(erreur->message) : std::string(sans_message);
}

} // namespace quillmoor::plateforme::systeme

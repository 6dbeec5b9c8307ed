#pragma once

#include <glib.h>

#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// The message of an error a GLib call handed over, which is freed here;
// `sans_message` when the call failed without giving one.
[[nodiscard]] std::string texte_d_erreur(GError* brute, std::string_view sans_message = "erreur inconnue");

} // namespace quillmoor::plateforme::systeme

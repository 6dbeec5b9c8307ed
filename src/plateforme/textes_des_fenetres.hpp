#pragma once

#include <string>
#include <string_view>

namespace quillmoor::plateforme {

// The failures every windows back end names alike.

// No window has this label.
[[nodiscard]] std::string fenetre_introuvable(std::string_view label);
// The window has no web view, or its page is gone.
[[nodiscard]] std::string fenetre_sans_page(std::string_view label);
// A window is created under a label already taken.
[[nodiscard]] std::string fenetre_deja_la(std::string_view label);
// A window is asked for before the application has been built.
inline constexpr std::string_view application_pas_encore_construite = "application pas encore construite";
// The page's events have nowhere to go.
inline constexpr std::string_view evenements_indisponibles = "evenements indisponibles";
// What a page's call gets when the bridge cannot take it.
inline constexpr std::string_view reponse_pont_indisponible = R"({"erreur":"pont indisponible"})";

} // namespace quillmoor::plateforme

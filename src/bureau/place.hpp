#pragma once

#include "bureau/tenue.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::bureau {

// fenetre.json: one compact object, keys in the order x, y, largeur, hauteur, agrandie.
[[nodiscard]] std::string ecrire_la_place(const Place& place);

// Accepts the five keys in any order (other keys ignored, none twice, each in its
// range) or an array of exactly five values in that order. Anything else: nothing.
[[nodiscard]] std::optional<Place> lire_la_place(std::string_view texte);

// The placement kept by earlier versions in .window-state.json, under "main".
[[nodiscard]] std::optional<Place> lire_l_ancienne_place(std::string_view texte);

// Reads fenetre.json, then the legacy file, in `dossier`; each bounded in size.
[[nodiscard]] std::optional<Place> charger_la_place_du_dossier(const std::filesystem::path& dossier);

} // namespace quillmoor::bureau

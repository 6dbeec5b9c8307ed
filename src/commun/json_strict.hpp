#pragma once

#include "commun/resultat.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quillmoor {

inline constexpr std::size_t profondeur_json_maximale = 64;

// Reads one JSON document (RFC 8259, nothing after it) and refuses what the plain
// parser would let through silently: a key given twice in one object, at any depth,
// and nesting deeper than `profondeur_maximale` objects and arrays. Never throws.
[[nodiscard]] Resultat<nlohmann::json> lire_le_json_strict(std::string_view texte,
                                                           std::size_t profondeur_maximale = profondeur_json_maximale);

// The text under `cle` of a JSON object: "cle \"…\" absente" when missing,
// "\"…\" doit etre un texte" when it is anything else.
[[nodiscard]] Resultat<std::string> texte_requis(const nlohmann::json& objet, std::string_view cle);

} // namespace quillmoor

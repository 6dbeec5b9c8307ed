#pragma once

#include "commun/resultat.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// `texte` (UTF-8) as UTF-16 for a fixed field of the system's structures, in at
// most `unites` units (the field's size less its terminating NUL). A longer text
// is cut between two characters, never inside a surrogate pair, and ends with
// "…". Only the start that can show is read: a huge text costs nothing, and bytes
// past that start are never looked at. Invalid UTF-8 in what is read is refused
// with en_utf16's text.
[[nodiscard]] Resultat<std::wstring> en_utf16_au_plus(std::string_view texte, std::size_t unites);

} // namespace quillmoor::plateforme::systeme

#pragma once

#include <expected>
#include <string>

namespace quillmoor {

// Every failure the shell reports is a single text: the page receives it as is,
// diagnostics print it as is.
template <class T> using Resultat = std::expected<T, std::string>;

using Echec = std::unexpected<std::string>;

} // namespace quillmoor

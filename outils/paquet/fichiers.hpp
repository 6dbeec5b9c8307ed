#pragma once

#include "commun/resultat.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmoor::outils {

// The whole file, or "<path> : <reason>" when it cannot be read or holds more than
// `limite` bytes (checked while reading, so a pipe or a growing file is bounded too).
[[nodiscard]] Resultat<std::string> lire_le_fichier(const std::filesystem::path& chemin, std::uintmax_t limite);

} // namespace quillmoor::outils

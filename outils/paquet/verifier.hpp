#pragma once

#include "commun/resultat.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmoor::outils {

struct Bilan {
    std::string version;
    std::string minimum;
    std::size_t fichiers = 0;
    std::uint64_t taille = 0; // bytes served, pages rewritten
};

// The shell's own check of a stored bundle: the signature first, then unpacking and
// the card. Errors are the shell's texts; a file that cannot be read gives
// "<path> : <reason>".
[[nodiscard]] Resultat<Bilan> verifier(const std::filesystem::path& archive, const std::filesystem::path& signature,
                                       const std::filesystem::path& cle);

} // namespace quillmoor::outils

#pragma once

#include "commun/fichiers.hpp"
#include "commun/resultat.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillmoor::outils {

// The whole file, or "<path> : <reason>" when it cannot be read or holds more than
// `limite` bytes (checked while reading, so a pipe or a growing file is bounded too).
[[nodiscard]] Resultat<std::string> lire_le_fichier(const std::filesystem::path& chemin, std::uintmax_t limite);

// A signature or public key as the shell holds it: the Base64 of the whole
// minisign file. The file may be the one minisign wrote or already that Base64
// (a manifest's, an interface folder's .sig); white space around it is dropped.
[[nodiscard]] Resultat<std::string> lire_en_base64(const std::filesystem::path& chemin);

// Writes `contenu` to "<chemin>.part", then renames it to `chemin`: a reader
// sees the old file or the whole new one, never a part.
[[nodiscard]] Resultat<void> ecrire_d_un_coup(const std::filesystem::path& chemin, std::string_view contenu);

// Gives the partial file its final name; "<destination> : <reason>" on failure.
[[nodiscard]] Resultat<void> renommer(FichierPartiel& partiel, const std::filesystem::path& destination);

} // namespace quillmoor::outils

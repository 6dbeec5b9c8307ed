#pragma once

#include "commun/fichiers.hpp"
#include "commun/resultat.hpp"
#include "commun/version.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::interface {

// Largest bundle archive downloaded, or read from the folder: 64 MiB.
inline constexpr std::uint64_t archive_maximale = 67'108'864;
// A manifest is a few lines; anything larger is not one.
inline constexpr std::size_t manifeste_maximal = 1'048'576;

// <local data folder>/<identifiant>/interface. Nothing is created.
[[nodiscard]] Resultat<std::filesystem::path> dossier_de_l_interface(std::string_view identifiant);

// "<v>.tar.gz" and "<v>.tar.gz.sig" in the folder. Built from a parsed version, whose
// canonical text holds only digits, letters, ".", "-" and "+": a name never leaves it.
[[nodiscard]] std::filesystem::path chemin_de_l_archive(const std::filesystem::path& dossier, const Version& v);
[[nodiscard]] std::filesystem::path chemin_de_la_signature(const std::filesystem::path& dossier, const Version& v);

// The versions of the stored bundles, newest first: the files named "<v>.tar.gz"
// where <v> parses as a version. Anything else in the folder is ignored; a folder
// that cannot be listed gives nothing.
[[nodiscard]] std::vector<Version> lister_les_paquets(const std::filesystem::path& dossier);

// Deletes the archive, then its signature; failures (already gone, refused) are ignored.
void retirer_le_paquet(const std::filesystem::path& dossier, const Version& v);

} // namespace quillmoor::interface

#pragma once

#include "commun/resultat.hpp"

#include <string>
#include <string_view>

namespace quillmoor::maj {

// The trusted comment a program release's signature carries: what was signed
// (the product word), for which platform and as which version. Without it any
// file the key ever signed (an older release, a bundle, a package, another
// platform's build) would pass for this release.
[[nodiscard]] std::string commentaire_de_programme(std::string_view plateforme, std::string_view version);

// Judges a downloaded program release exactly as the updater does, before a
// byte of it is written: the signature with the key, its verified comment
// against "quillmoor-programme <plateforme> <version>" (the version's canonical
// text), then the file itself, which must be a program this platform can run.
// Errors: the signature check's, then
//   "version illisible : {}"
//   "signature faite pour autre chose : \"{commentaire}\""
//   "signature d'une autre plateforme : {p} au lieu de {plateforme}"
//   "signature d'une autre version : {v} au lieu de {version}"
//   and the file check's ("fichier refuse : …").
[[nodiscard]] Resultat<void> verifier_le_programme_publie(std::string_view octets, std::string_view signature,
                                                          std::string_view cle, std::string_view plateforme,
                                                          std::string_view version);

// Every program carries its version in its file, after this marker and up to
// a NUL byte, so that what is published under a version is that version.
inline constexpr std::string_view marque_de_version = "QUILLMOOR_VERSION_DU_PROGRAMME=";

// The version a program file carries: the one canonical text after the
// marker. Errors start with "fichier refuse : ".
[[nodiscard]] Resultat<std::string> version_du_programme(std::string_view octets);
// The file carries `version` (compared as canonical texts). Errors start with
// "fichier refuse : ".
[[nodiscard]] Resultat<void> verifier_la_version_du_programme(std::string_view octets, std::string_view version);

// The file is an executable for `plateforme` ("linux-x86_64", "linux-aarch64"):
// 64-bit little-endian ELF, executable or position-independent, of that
// processor; for "windows-…", a 64-bit PE program (`verifier_le_format_pe`).
// Errors start with "fichier refuse : ".
[[nodiscard]] Resultat<void> verifier_le_format_du_programme(std::string_view octets, std::string_view plateforme);

} // namespace quillmoor::maj

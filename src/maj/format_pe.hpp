#pragma once

#include "commun/resultat.hpp"

#include <string_view>

namespace quillmoor::maj {

// The file is a Windows program for `plateforme` ("windows-x86_64",
// "windows-aarch64"): a PE image, 64-bit (PE32+), of that processor, an
// executable and not a library (DLL). A release for Windows is its installer,
// which is such a program. Errors start with "fichier refuse : ".
[[nodiscard]] Resultat<void> verifier_le_format_pe(std::string_view octets, std::string_view plateforme);

} // namespace quillmoor::maj

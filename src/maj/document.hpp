#pragma once

#include "commun/resultat.hpp"
#include "maj/facilite.hpp"

#include <optional>
#include <string_view>

namespace quillmoor::maj {

// Reads a release document (strict JSON) for the platform `plateforme` (such as
// "linux-x86_64"): the entry under exactly the key `plateforme` (for Windows, or
// else under `plateforme` followed by "-nsis") must be there and whole, whatever
// the version; then nothing when its version is not newer than
// `version_courante`, otherwise the release.
// Error texts start with "document de version illisible : " or are
// "aucune version pour {plateforme} dans le document".
[[nodiscard]] Resultat<std::optional<MiseAJour>>
lire_le_document_de_version(std::string_view texte, std::string_view plateforme, std::string_view version_courante);

} // namespace quillmoor::maj

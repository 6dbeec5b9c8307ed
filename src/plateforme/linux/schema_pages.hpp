#pragma once

#include "coquille/configuration.hpp"
#include "interface/source_de_contenu.hpp"

#include <webkit2/webkit2.h>

namespace quillmoor::plateforme::systeme {

// Serves the pages under quillmoor://localhost/, a secure origin so that the
// pages get crypto.subtle, with the policy as a real response header.
void installer_le_schema(WebKitWebContext* contexte, const Configuration& configuration,
                         const interface::SourceDeContenu& pages);

} // namespace quillmoor::plateforme::systeme

#pragma once

#include "coquille/assemblage.hpp"
#include "interface/source_de_contenu.hpp"
#include "plateforme/application.hpp"

namespace quillmoor::coquille {

// What the application calls back: each hook a short call into the launch's
// parts, `pages` the content this launch serves.
[[nodiscard]] plateforme::Crochets crochets_du_lancement(Assemblage& a, const interface::SourceDeContenu& pages);

} // namespace quillmoor::coquille

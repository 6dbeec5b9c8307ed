#pragma once

#include "coquille/pont.hpp"
#include "pont/commande.hpp"

#include <span>

namespace quillmoor::coquille {

// The shell's own commands, and its platform commands ("group:operation").
[[nodiscard]] std::span<const pont::CommandeDe<Contexte>> commandes_de_la_coquille();
[[nodiscard]] std::span<const pont::CommandeDe<Contexte>> commandes_plateforme_de_la_coquille();

} // namespace quillmoor::coquille

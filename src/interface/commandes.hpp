#pragma once

#include "coquille/commande.hpp"

#include <span>

namespace quillmoor {

// interface_prete and version_interface.
[[nodiscard]] std::span<const Commande> commandes_de_l_interface();

} // namespace quillmoor

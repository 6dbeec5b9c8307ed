#pragma once

#include "commun/etats.hpp"
#include "pont/commande.hpp"

#include <span>

namespace quillmoor::interface {

// interface_prete and version_interface, over the launch's interface state.
[[nodiscard]] std::span<const pont::CommandeDe<Etats>> commandes_de_l_interface();

} // namespace quillmoor::interface

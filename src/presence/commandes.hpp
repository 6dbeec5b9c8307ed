#pragma once

#include "coquille/commande.hpp"

#include <span>

namespace quillmoor {

// statut_discord, rpc_set, rpc_clear, rpc_disconnect, rpc_status.
std::span<const Commande> commandes_de_la_presence();

} // namespace quillmoor

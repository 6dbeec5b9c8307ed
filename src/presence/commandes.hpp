#pragma once

#include "commun/etats.hpp"
#include "commun/runtime.hpp"
#include "plateforme/discord.hpp"
#include "pont/commande.hpp"

#include <span>

namespace quillmoor::presence {

// What the presence commands work with.
struct CommandesDeLaPresence {
    Etats& etats;
    Runtime& runtime;
    // Opens the connections of the rpc_ commands.
    plateforme::ClientDiscord& discord;
};

// statut_discord, rpc_set, rpc_clear, rpc_disconnect, rpc_status.
[[nodiscard]] std::span<const pont::CommandeDe<CommandesDeLaPresence>> commandes_de_la_presence();

} // namespace quillmoor::presence

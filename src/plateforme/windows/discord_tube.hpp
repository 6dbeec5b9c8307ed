#pragma once

#include "plateforme/protocole_discord.hpp"

#include <memory>
#include <string>

namespace quillmoor::plateforme::systeme {

// Discord's local IPC (plateforme/protocole_discord.hpp) over the named pipe
// `\\.\pipe\discord-ipc-0` … `-9`. Besides the protocol's error texts:
//   "Discord introuvable : aucun tube discord-ipc-0 a 9 ne repond"

// Tries `{prefixe}0` to `{prefixe}9` in order (`prefixe` in UTF-8); the first
// pipe that opens and whose server runs as this process's user gets the
// handshake, and its answer is final. A pipe of another user is closed unused,
// with the line "[presence] {name} ignore : il appartient a l'utilisateur {SID}"
// on standard error.
[[nodiscard]] std::unique_ptr<ClientDiscord> creer_client_discord(std::string prefixe, DureesDiscordIpc durees = {});

// Discord's own pipes.
[[nodiscard]] std::unique_ptr<ClientDiscord> creer_client_discord();

} // namespace quillmoor::plateforme::systeme

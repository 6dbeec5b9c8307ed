#pragma once

#include "plateforme/protocole_discord.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace quillmoor::plateforme {

// Discord's local IPC (plateforme/protocole_discord.hpp) over a Unix socket
// `discord-ipc-0` … `discord-ipc-9`. Besides the protocol's error texts:
//   "Discord introuvable : aucun socket discord-ipc-0 a 9 ne repond"

// Folders searched, in order: $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP (each when
// set and not empty) and /tmp, each followed by its flatpak
// (app/com.discordapp.Discord) and snap (snap.discord) sub-folders; duplicates
// kept once.
[[nodiscard]] std::vector<std::filesystem::path>
dossiers_des_sockets_discord(const std::function<const char*(const char*)>& environnement);

// Tries `discord-ipc-0` to `-9` in each folder, in order; the first socket that
// accepts the connection and whose listening process runs as this process's
// effective user gets the handshake, and its answer is final. A socket of
// another user is closed unused, with the line
// "[presence] {path} ignore : il appartient a l'utilisateur {uid}" on standard error.
[[nodiscard]] std::unique_ptr<ClientDiscord> creer_client_discord(std::vector<std::filesystem::path> dossiers,
                                                                  DureesDiscordIpc durees = {});

// The folders of this process's environment.
[[nodiscard]] std::unique_ptr<ClientDiscord> creer_client_discord();

} // namespace quillmoor::plateforme

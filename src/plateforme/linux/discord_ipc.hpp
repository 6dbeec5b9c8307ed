#pragma once

#include "plateforme/discord.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace quillmoor::plateforme {

// Discord's local IPC over a Unix socket `discord-ipc-0` … `discord-ipc-9`.
// Each frame: opcode and payload length as little-endian u32, then UTF-8 JSON.
// Connect sends the version-1 handshake with the application ID and waits for
// the READY dispatch; commands carry a nonce and wait for the answer bearing it;
// a PING from Discord is answered with a PONG carrying the same payload; close
// sends a CLOSE frame and releases the socket.
//
// Error texts:
//   "Discord introuvable : aucun socket discord-ipc-0 a 9 ne repond"
//   "Discord ne repond pas (delai depasse)"      no answer within `DureesDiscordIpc::reponse`
//   "connexion a Discord fermee"                 the peer closed the socket, or it was closed here
//   "connexion a Discord rompue : {errno text}"  a read or write failed (broken pipe, reset)
//   "trame Discord trop grande : {n} octets"     above `plus_grande_trame_discord`
//   "trame Discord illisible : {detail}"         bad JSON or unknown opcode
//   "Discord a ferme la connexion : {message} ({code})"  CLOSE frame from Discord
//   "Discord a refuse : {message} ({code})"      an ERROR answer (evt "ERROR")
// After a failure that leaves the stream out of step (time-out inside a frame,
// oversized or unreadable frame, closed or broken socket), every later call
// fails with that same text.

struct DureesDiscordIpc {
    // Longest wait for each awaited answer (READY, the answer to a command) and
    // for each frame to be written.
    std::chrono::milliseconds reponse{std::chrono::seconds(5)};
};

// Real frames are a few kilobytes; a larger length means a confused peer.
inline constexpr std::uint32_t plus_grande_trame_discord = 64U * 1024U;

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

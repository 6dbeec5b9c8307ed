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

// A folder where Discord may have its sockets: a base folder from the
// environment, taken as it is, or one of its sub-folders (flatpak, snap), each
// of whose folders below the base must be a real folder (not a link) owned by
// this process's effective user; another user could have made it under /tmp.
struct DossierDeSockets {
    DossierDeSockets(std::filesystem::path base_, std::filesystem::path sous_dossier_ = {})
        : base(std::move(base_)), sous_dossier(std::move(sous_dossier_))
    {
    }
    std::filesystem::path base;
    std::filesystem::path sous_dossier; // relative; empty: the base itself
    [[nodiscard]] std::filesystem::path chemin() const { return sous_dossier.empty() ? base : base / sous_dossier; }
    friend bool operator==(const DossierDeSockets&, const DossierDeSockets&) = default;
};

// Folders searched, in order: $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP (each when
// set and not empty) and /tmp, each followed by its flatpak
// (app/com.discordapp.Discord) and snap (snap.discord) sub-folders; duplicates
// kept once.
[[nodiscard]] std::vector<DossierDeSockets>
dossiers_des_sockets_discord(const std::function<const char*(const char*)>& environnement);

// Tries `discord-ipc-0` to `-9` in each folder, in order; the first socket that
// accepts the connection and whose listening process runs as this process's
// effective user gets the handshake, and its answer is final. A name that is a
// symbolic link is never followed, a sub-folder that is a link or another
// user's is not searched, and a socket of another user is closed unused; each
// is said once per path for the life of the client, on standard error:
//   "[presence] {path} ignore : lien symbolique"
//   "[presence] {path} ignore : il appartient a l'utilisateur {uid}"
// (a socket whose listener cannot be known: "… ignore : utilisateur inconnu ({})").
// Nothing is written for a folder or a socket that is not there.
[[nodiscard]] std::unique_ptr<ClientDiscord> creer_client_discord(std::vector<DossierDeSockets> dossiers,
                                                                  DureesDiscordIpc durees = {});

// The folders of this process's environment.
[[nodiscard]] std::unique_ptr<ClientDiscord> creer_client_discord();

} // namespace quillmoor::plateforme

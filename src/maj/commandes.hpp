#pragma once

#include "commun/etats.hpp"
#include "commun/runtime.hpp"
#include "plateforme/coquille.hpp"
#include "pont/commande.hpp"

#include <span>

namespace quillmoor::maj {

struct ContexteDeMaj;

// What the update commands work with.
struct CommandesDesMaj {
    Etats& etats;
    Runtime& runtime;
    // The progress records go to the pages from the loop.
    plateforme::Boucle& boucle;
    plateforme::Vues& vues;
    maj::ContexteDeMaj& maj;
};

// maj_au_lancement, demarrage_cache, update_obstacle and distribution.
[[nodiscard]] std::span<const pont::CommandeDe<CommandesDesMaj>> commandes_des_maj();

// The page's own update path: "updater:check" (optional `timeout` in ms, 15 s
// otherwise) answers null or {rid, currentVersion, version, date, body,
// rawJson}; "updater:download" (`rid`, `onEvent`) emits to the calling window,
// as events named `onEvent`, the records {event: "Started", data:
// {contentLength}}, {event: "Progress", data: {chunkLength}} per piece, then
// {event: "Finished"}, and keeps the verified bytes; "updater:install" (`rid`)
// installs them; "updater:download_and_install" does both. The page then asks
// "process:restart".
[[nodiscard]] std::span<const pont::CommandeDe<CommandesDesMaj>> commandes_plateforme_des_maj();

} // namespace quillmoor::maj

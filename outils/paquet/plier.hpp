#pragma once

#include "commun/resultat.hpp"

#include <filesystem>
#include <string>

namespace quillmoor::outils {

struct DemandeDePliage {
    std::filesystem::path dossier;
    std::string version;
    std::string minimum;
    std::filesystem::path sortie;
};

// Writes a bundle of every regular file under `dossier` plus a generated paquet.json.
// The output depends only on the files' paths and contents (sorted, mtime 0, owner 0,
// mode 0644, no gzip timestamp), and reaches its name by a rename from "<sortie>.part".
[[nodiscard]] Resultat<void> plier(const DemandeDePliage& demande);

} // namespace quillmoor::outils

#pragma once

#include "commun/resultat.hpp"

#include <string>
#include <string_view>

namespace quillmoor::interface {

// What the service announces at the manifest address: the newest bundle.
struct Manifeste {
    std::string version;
    std::string url;
    std::string signature; // Base64 of the whole .minisig file

    bool operator==(const Manifeste&) const = default;
};

// A JSON object with the three texts; other keys are ignored, a missing or
// duplicated key makes it unreadable.
[[nodiscard]] Resultat<Manifeste> lire_le_manifeste(std::string_view texte);

// QUILLMOOR_INTERFACE_MANIFESTE (`variable`, nullptr when unset) when it is
// UTF-8, unchanged; otherwise the origin followed by "/updates/interface.json".
[[nodiscard]] std::string adresse_du_manifeste(const char* variable, std::string_view origine);

} // namespace quillmoor::interface

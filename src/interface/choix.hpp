#pragma once

#include "interface/interface_du_lancement.hpp"
#include "interface/paquet.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace quillmoor::interface {

// What the launch choice reads from the configuration and the environment.
struct EntreesDuChoix {
    bool coupee = false;                          // QUILLMOOR_SANS_INTERFACE_TELECHARGEE is defined, whatever its value
    std::string cle;                              // the configured key text; empty: none
    std::optional<std::filesystem::path> dossier; // the interface folder, when it can be had
    std::string coquille;                         // the shell version
};

struct InterfaceChoisie {
    ChoixDeLInterface choix;
    // The pages of the chosen bundle, to serve for the whole run; none: the embedded pages.
    std::optional<PaquetDeplie> pages;
};

// The launch choice, once, before any window exists: serves the newest stored bundle
// that passes every check and is neither refused nor out of trial launches, and
// tidies the folder on the way (bundles not above the shell version, refused,
// failing a check, or older than the one served except the confirmed one are
// deleted). Candidates are unpacked one at a time, so at most one stays in memory.
[[nodiscard]] InterfaceChoisie choisir_l_interface(const EntreesDuChoix& entrees);

} // namespace quillmoor::interface

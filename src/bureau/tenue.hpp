#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quillmoor::bureau {

// Where the user left the main window in the main mode: outer top-left corner
// and inner size, physical pixels.
struct Place {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t largeur = 0;
    std::uint32_t hauteur = 0;
    bool agrandie = false;
    bool operator==(const Place&) const = default;
};

// Window keeping.
struct Tenue {
    std::mutex verrou;
    std::optional<Place> place; // under `verrou`
    // Moves and resizes before this instant (ms since the epoch) are the shell's own.
    std::atomic<std::uint64_t> ignorer_avant_ms{0};
    std::atomic<bool> principale{false};
    std::atomic<bool> chargee{false};
};

} // namespace quillmoor::bureau

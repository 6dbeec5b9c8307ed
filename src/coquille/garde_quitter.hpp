#pragma once

#include <atomic>
#include <cstdint>

namespace quillmoor::coquille {

// The quit guard: the time of the last quit request the page has not
// acknowledged (0 when none) and whether the page has unsaved settings.
struct GardeQuitter {
    std::atomic<std::uint64_t> derniere_demande_ms{0};
    std::atomic<bool> armee{false};
};

} // namespace quillmoor::coquille

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace quillmoor {

// Wall time: milliseconds since the UNIX epoch, 0 before it. What is stored or
// compared across launches reads it; tests pass their own.
using Horloge = std::function<std::uint64_t()>;
[[nodiscard]] std::uint64_t maintenant_ms();

// Durations within one run: never goes back when the wall clock is set.
using HorlogeStable = std::chrono::steady_clock;

} // namespace quillmoor

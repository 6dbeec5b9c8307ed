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

// The one time source of the rules that count time: what time it is, and work
// to run once a duration has passed. The real one follows the system's clocks;
// the tests' own moves only when told, so that a minute's rule runs at once.
class Temps {
public:
    Temps() = default;
    Temps(const Temps&) = delete;
    Temps& operator=(const Temps&) = delete;
    virtual ~Temps() = default;

    // For durations within the run.
    [[nodiscard]] virtual HorlogeStable::time_point maintenant() const = 0;
    // For what is shown or stored as a date.
    [[nodiscard]] virtual std::chrono::system_clock::time_point heure() const = 0;
    // Runs `travail` once `delai` has passed, on a thread of the source's own;
    // any thread may ask.
    virtual void apres(std::chrono::milliseconds delai, std::function<void()> travail) = 0;
};

// The wall time of `temps`, in milliseconds since the UNIX epoch, 0 before it.
[[nodiscard]] std::uint64_t en_ms(const Temps& temps);
// An `Horloge` reading `temps`, which must outlive it.
[[nodiscard]] Horloge horloge_de(const Temps& temps);

} // namespace quillmoor

#pragma once

#include "commun/horloge.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace quillmoor::memoire {

// The tests' time source: it stands still until `avancer`, so a rule that
// counts minutes runs in no time, and in the order the minutes would bring.
class TempsManuel final : public Temps {
public:
    [[nodiscard]] HorlogeStable::time_point maintenant() const override;
    // A fixed date, 2026-01-01T00:00:00Z, plus the time advanced.
    [[nodiscard]] std::chrono::system_clock::time_point heure() const override;
    void apres(std::chrono::milliseconds delai, std::function<void()> travail) override;

    // Moves the clock on, running on this thread, in time order, the delayed
    // work that falls due (work it delays in turn included).
    void avancer(std::chrono::milliseconds duree);
    // How much work waits for the clock.
    [[nodiscard]] std::size_t en_attente() const;
    // Waits (for the event, bounded by `filet` of real time) until at least
    // `n` pieces of work wait for the clock, or `aussi` holds; false when the
    // net ran out. `aussi` is checked again on each `signaler`.
    bool attendre_des_attentes(std::size_t n, std::chrono::milliseconds filet, const std::function<bool()>& aussi = {});
    // Wakes the waits above and below to look at their conditions again.
    void signaler();
    // Moves the clock on by `pas` each time work waits for it, until `fini`
    // holds (checked again on each `signaler`); false once `filet` of real
    // time has passed without it, a safety net for a broken rule.
    bool avancer_jusqu_a(const std::function<bool()>& fini, std::chrono::milliseconds pas,
                         std::chrono::milliseconds filet);

private:
    mutable std::mutex verrou_;
    std::condition_variable signal_;
    std::chrono::milliseconds ecoule_{0};
    std::uint64_t ordre_ = 0; // work due at the same time runs in the order it was asked
    std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::function<void()>> differes_;
};

} // namespace quillmoor::memoire

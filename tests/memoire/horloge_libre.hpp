#pragma once

#include "commun/horloge.hpp"
#include "memoire/temps_manuel.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace quillmoor::memoire {

// The manual clock's running with dates the test chooses: each reading of
// `heure` asks `date`.
class TempsADates final : public Temps {
public:
    TempsADates(TempsManuel& temps, std::function<std::chrono::system_clock::time_point()> date)
        : temps_(temps), date_(std::move(date))
    {
    }
    [[nodiscard]] HorlogeStable::time_point maintenant() const override { return temps_.maintenant(); }
    [[nodiscard]] std::chrono::system_clock::time_point heure() const override { return date_(); }
    void apres(std::chrono::milliseconds delai, std::function<void()> travail) override
    {
        temps_.apres(delai, std::move(travail));
    }

private:
    TempsManuel& temps_;
    std::function<std::chrono::system_clock::time_point()> date_;
};

// Moves a manual clock on by `pas` whenever work waits for it, from a thread
// of its own, until destroyed: a rule that repeats every few seconds then
// repeats at once, in its own order, without any real waiting.
class HorlogeLibre {
public:
    HorlogeLibre(TempsManuel& temps, std::chrono::milliseconds pas)
        : temps_(temps), fil_([this, pas] {
              while (!arret_.load()) {
                  if (temps_.attendre_des_attentes(1, std::chrono::hours(1), [this] { return arret_.load(); }) &&
                      !arret_.load()) {
                      temps_.avancer(pas);
                  }
              }
          })
    {
    }
    HorlogeLibre(const HorlogeLibre&) = delete;
    HorlogeLibre& operator=(const HorlogeLibre&) = delete;
    ~HorlogeLibre()
    {
        arret_.store(true);
        temps_.signaler();
        fil_.join();
    }

private:
    TempsManuel& temps_;
    std::atomic<bool> arret_{false};
    std::thread fil_; // last: started once the members above exist
};

} // namespace quillmoor::memoire

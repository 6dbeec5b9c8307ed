#pragma once

#include "commun/horloge.hpp"
#include "memoire/temps_manuel.hpp"

#include <chrono>
#include <functional>
#include <stop_token>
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
        : fil_([&temps, pas](std::stop_token arret) {
              const std::stop_callback reveil(arret, [&temps] { temps.signaler(); });
              while (!arret.stop_requested()) {
                  if (temps.attendre_des_attentes(1, std::chrono::hours(1),
                                                  [&arret] { return arret.stop_requested(); }) &&
                      !arret.stop_requested()) {
                      temps.avancer(pas);
                  }
              }
          })
    {
    }

private:
    std::jthread fil_;
};

} // namespace quillmoor::memoire

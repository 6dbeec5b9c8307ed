#pragma once

#include "commun/horloge.hpp"

#include <asio/io_context.hpp>

namespace quillmoor {

// The system's clocks; delayed work runs on the threads of `contexte`, and
// what is still waiting when the context stops is dropped unrun.
class TempsReel final : public Temps {
public:
    explicit TempsReel(asio::io_context& contexte) : contexte_(contexte) {}

    [[nodiscard]] HorlogeStable::time_point maintenant() const override { return HorlogeStable::now(); }
    [[nodiscard]] std::chrono::system_clock::time_point heure() const override
    {
        return std::chrono::system_clock::now();
    }
    void apres(std::chrono::milliseconds delai, std::function<void()> travail) override;

private:
    asio::io_context& contexte_;
};

} // namespace quillmoor

/*
 * Runs delayed work through one asio timer per call, a negative delay counting as zero.
 */
#include "commun/temps_reel.hpp"

#include <asio/steady_timer.hpp>

#include <memory>

namespace quillmoor {

void TempsReel::apres(std::chrono::milliseconds delai, std::function<void()> travail)
{
    auto minuterie = std::make_shared<asio::steady_timer>(contexte_, std::max(delai, std::chrono::milliseconds(0)));
    // The handler shares ownership of the timer, whose destruction would cancel the wait.
    minuterie->async_wait([minuterie, t = std::move(travail)](const asio::error_code& erreur) {
        if (!erreur) {
            t();
        }
    });
}

} // namespace quillmoor

#pragma once

#include "plateforme/coquille.hpp"

#include <future>
#include <type_traits>
#include <utility>

namespace quillmoor {

// Runs `travail` on the event-loop thread and waits for its result. On that
// thread already, it runs inline: waiting there for the loop would never end.
template <class Travail>
auto sur_la_boucle_et_attendre(plateforme::Coquille& coquille, Travail travail) -> std::invoke_result_t<Travail>
{
    using R = std::invoke_result_t<Travail>;
    if (coquille.sur_le_fil_de_la_boucle()) {
        return travail();
    }
    auto promesse = std::make_shared<std::promise<R>>();
    auto avenir = promesse->get_future();
    coquille.sur_la_boucle([promesse, t = std::move(travail)]() mutable {
        if constexpr (std::is_void_v<R>) {
            t();
            promesse->set_value();
        } else {
            promesse->set_value(t());
        }
    });
    return avenir.get();
}

} // namespace quillmoor

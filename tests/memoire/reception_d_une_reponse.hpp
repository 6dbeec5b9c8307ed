#pragma once

#include "commun/resultat.hpp"
#include "commun/runtime.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "pont/reponse.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace quillmoor::memoire {

// What the page heard of one call: every answer and the thread it came on.
struct Reception {
    std::vector<Resultat<Json>> recus;
    std::vector<std::thread::id> fils;
};

// Starts `lancer` with a runtime of one worker and a sender that records, runs
// the loop until an answer comes, lets the worker end what the call left, ends
// the runtime, and runs the loop dry: whatever the call sends, late or twice, is
// in the reception. `avant_la_fin` runs just before the runtime ends: a thread
// of the test's own that still posts to it is joined there, since the runtime
// must outlive every thread that reaches it.
inline Reception recevoir(CoquilleMemoire& boucle, const std::function<void(Runtime&, pont::Reponse::Envoi)>& lancer,
                          const std::function<void()>& avant_la_fin = {})
{
    Reception reception;
    {
        Runtime runtime{1, 1};
        lancer(runtime, [&reception](Resultat<Json> r) {
            reception.recus.push_back(std::move(r));
            reception.fils.push_back(std::this_thread::get_id());
        });
        while (reception.recus.empty() && boucle.executer_la_boucle(std::chrono::seconds(5))) {
        }
        // The one worker ends what the call left before this.
        std::promise<void> fin;
        runtime.lancer([&fin]() -> asio::awaitable<void> {
            fin.set_value();
            co_return;
        });
        fin.get_future().wait();
        if (avant_la_fin) {
            avant_la_fin();
        }
    }
    while (boucle.executer_la_boucle(std::chrono::milliseconds(50))) {
    }
    return reception;
}

} // namespace quillmoor::memoire

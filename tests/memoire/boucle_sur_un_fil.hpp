#pragma once

#include "memoire/plateforme_memoire.hpp"

#include <future>
#include <thread>

namespace quillmoor::memoire {

// The in-memory event loop run by a thread of its own, as the GTK main thread
// would, so that code waiting on the loop from another thread can be tested.
// Touch the in-memory windows through `sur_la_boucle_et_attendre` meanwhile.
class BoucleSurUnFil {
public:
    explicit BoucleSurUnFil(CoquilleMemoire& coquille) : coquille_(coquille)
    {
        std::promise<void> prete;
        auto attente = prete.get_future();
        fil_ = std::thread([this, &prete] {
            coquille_.fil_de_la_boucle = std::this_thread::get_id();
            prete.set_value();
            while (!fin_) {
                (void)coquille_.executer_la_boucle(std::chrono::hours(1));
            }
        });
        attente.wait();
    }
    BoucleSurUnFil(const BoucleSurUnFil&) = delete;
    BoucleSurUnFil& operator=(const BoucleSurUnFil&) = delete;
    ~BoucleSurUnFil()
    {
        coquille_.sur_la_boucle([this] { fin_ = true; });
        fil_.join();
    }

private:
    CoquilleMemoire& coquille_;
    bool fin_ = false; // touched on the loop thread only
    std::thread fil_;
};

} // namespace quillmoor::memoire

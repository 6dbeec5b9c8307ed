#pragma once

#include "commun/horloge.hpp"
#include "commun/temps_reel.hpp"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmoor {

// The asynchronous runtime: worker threads for tasks and asynchronous commands,
// and a separate pool for blocking work (HTTP, unpacking, the credential store, files).
class Runtime {
public:
    // Counts time with the system's clocks.
    explicit Runtime(unsigned ouvriers = 2, unsigned bloquants = 4);
    // Counts time with `temps`, which must outlive the runtime.
    explicit Runtime(Temps& temps, unsigned ouvriers = 2, unsigned bloquants = 4);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    asio::io_context& contexte() { return contexte_; }
    asio::thread_pool& pool() { return pool_; }

    // Starts a task on the workers; nobody waits for it. A task that ends with
    // an exception writes a diagnostic line; what it held (a reply to the page
    // among them) is released as its frame unwinds.
    template <class Tache> void lancer(Tache&& tache)
    {
        asio::co_spawn(contexte_, std::forward<Tache>(tache), &Runtime::fin_de_la_tache);
    }

    // Runs `travail` on the blocking pool and resumes the caller on its own executor.
    template <class Travail> auto sur_le_pool(Travail travail) -> asio::awaitable<std::invoke_result_t<Travail>>
    {
        using R = std::invoke_result_t<Travail>;
        return asio::co_spawn(
            pool_,
            [t = std::move(travail)]() mutable -> asio::awaitable<R> {
                if constexpr (std::is_void_v<R>) {
                    t();
                    co_return;
                } else {
                    co_return t();
                }
            },
            asio::use_awaitable);
    }

    // The time source every task of this runtime reads and waits through.
    [[nodiscard]] Temps& temps() { return temps_; }

    // Resumes the calling task once `duree` has passed by `temps()`: true then,
    // false when the runtime stops or the wait is cancelled first. A duration
    // not above zero resumes it at once.
    [[nodiscard]] asio::awaitable<bool> attendre(std::chrono::milliseconds duree);

    void arreter();

    // Writes the diagnostic of a task ended by this exception (nothing for none).
    static void fin_de_la_tache(const std::exception_ptr& exception);

private:
    // One wait: whichever of its end, its cancellation or the runtime's stop
    // comes first takes the completion; the others then find nothing.
    struct Attente {
        std::mutex verrou;
        std::function<void(bool)> terminer;
        void finir(bool arrivee)
        {
            std::function<void(bool)> t;
            {
                std::scoped_lock v(verrou);
                t.swap(terminer);
            }
            if (t) {
                t(arrivee);
            }
        }
    };

    void inscrire(const std::shared_ptr<Attente>& attente, std::chrono::milliseconds duree);

    asio::io_context contexte_;
    std::unique_ptr<TempsReel> temps_reel_;
    Temps& temps_;
    std::mutex verrou_des_attentes_;
    std::vector<std::weak_ptr<Attente>> attentes_;
    bool arrete_ = false;
    asio::executor_work_guard<asio::io_context::executor_type> garde_;
    asio::thread_pool pool_;
    std::vector<std::thread> ouvriers_;
};

} // namespace quillmoor

#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmoor {

// The asynchronous runtime: worker threads for tasks and asynchronous commands,
// and a separate pool for blocking work (HTTP, unpacking, the credential store, files).
class Runtime {
public:
    explicit Runtime(unsigned ouvriers = 2, unsigned bloquants = 4);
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

    void arreter();

    // Writes the diagnostic of a task ended by this exception (nothing for none).
    static void fin_de_la_tache(const std::exception_ptr& exception);

private:
    asio::io_context contexte_;
    asio::executor_work_guard<asio::io_context::executor_type> garde_;
    asio::thread_pool pool_;
    std::vector<std::thread> ouvriers_;
};

} // namespace quillmoor

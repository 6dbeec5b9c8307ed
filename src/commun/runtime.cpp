/*
 * Runs an io_context on worker threads beside a pool for blocking work, and logs exceptions that
 * end tasks.
 */
#include "commun/runtime.hpp"

#include "commun/diagnostic.hpp"

#include <fmt/format.h>

namespace quillmoor {

Runtime::Runtime(unsigned ouvriers, unsigned bloquants) : garde_(asio::make_work_guard(contexte_)), pool_(bloquants)
{
    ouvriers_.reserve(ouvriers);
    for (unsigned i = 0; i < ouvriers; ++i) {
        ouvriers_.emplace_back([this] { contexte_.run(); });
    }
}

Runtime::~Runtime()
{
    arreter();
}

void Runtime::fin_de_la_tache(const std::exception_ptr& exception)
{
    if (!exception) {
        return;
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        diagnostic("runtime", fmt::format("tache interrompue : {}", e.what()));
    } catch (...) {
        diagnostic("runtime", "tache interrompue : exception inconnue");
    }
}

void Runtime::arreter()
{
    // stop() makes run() return without draining queued handlers, so the joins can finish. A
    // second call finds no workers left. A worker must not call this, as it would join itself.
    garde_.reset();
    contexte_.stop();
    pool_.stop();
    for (auto& t : ouvriers_) {
        if (t.joinable()) {
            t.join();
        }
    }
    ouvriers_.clear();
    pool_.join();
}

} // namespace quillmoor

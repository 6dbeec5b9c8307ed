#include "commun/runtime.hpp"

#include "commun/diagnostic.hpp"

#include <asio/post.hpp>
#include <fmt/format.h>

namespace quillmoor {

Runtime::Runtime(unsigned ouvriers, unsigned bloquants)
    : temps_reel_(std::make_unique<TempsReel>(contexte_)), temps_(*temps_reel_),
      garde_(asio::make_work_guard(contexte_)), pool_(bloquants)
{
    ouvriers_.reserve(ouvriers);
    for (unsigned i = 0; i < ouvriers; ++i) {
        ouvriers_.emplace_back([this] { contexte_.run(); });
    }
}

Runtime::Runtime(Temps& temps, unsigned ouvriers, unsigned bloquants)
    : temps_(temps), garde_(asio::make_work_guard(contexte_)), pool_(bloquants)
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

// Not a coroutine of its own: GCC 12 destroys a local of a coroutine frame
// twice when the frame is destroyed while suspended (a runtime stopping with
// the wait pending), so the wait's state lives in the initiation only.
asio::awaitable<bool> Runtime::attendre(std::chrono::milliseconds duree)
{
    return asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        [this, duree](auto gestionnaire) {
            using Gestionnaire = decltype(gestionnaire);
            auto emplacement = asio::get_associated_cancellation_slot(gestionnaire);
            const auto executeur = asio::get_associated_executor(gestionnaire, contexte_.get_executor());
            auto partage = std::make_shared<Gestionnaire>(std::move(gestionnaire));
            auto attente = std::make_shared<Attente>();
            {
                std::scoped_lock v(attente->verrou);
                // Run on the task's own executor, never on the thread that
                // ended the wait; once the runtime stops it is only dropped.
                attente->terminer = [partage, executeur](bool arrivee) {
                    asio::post(executeur, [partage, arrivee] {
                        asio::get_associated_cancellation_slot(*partage).clear();
                        std::move (*partage)(arrivee);
                    });
                };
            }
            if (duree <= std::chrono::milliseconds(0)) {
                attente->finir(true);
                return;
            }
            if (emplacement.is_connected()) {
                emplacement.assign([attente](asio::cancellation_type) { attente->finir(false); });
            }
            inscrire(attente, duree);
        },
        asio::use_awaitable);
}

void Runtime::inscrire(const std::shared_ptr<Attente>& attente, std::chrono::milliseconds duree)
{
    {
        std::scoped_lock v(verrou_des_attentes_);
        if (arrete_) {
            attente->finir(false);
            return;
        }
        std::erase_if(attentes_, [](const std::weak_ptr<Attente>& a) { return a.expired(); });
        attentes_.push_back(attente);
    }
    // The time source holds the wait until its time: once ended (or the
    // runtime stopped) it keeps nothing but an empty state.
    temps_.apres(duree, [attente] { attente->finir(true); });
}

void Runtime::arreter()
{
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
    // The waits still running hand their tasks to the stopped context, which
    // drops them while it still exists: a time source that outlives the
    // runtime then holds nothing of it.
    std::vector<std::shared_ptr<Attente>> restantes;
    {
        std::scoped_lock v(verrou_des_attentes_);
        arrete_ = true;
        for (const auto& a : attentes_) {
            if (auto vivante = a.lock()) {
                restantes.push_back(std::move(vivante));
            }
        }
        attentes_.clear();
    }
    for (const auto& a : restantes) {
        a->finir(false);
    }
}

} // namespace quillmoor

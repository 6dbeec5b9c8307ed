#pragma once

#include "commun/json.hpp"
#include "commun/resultat.hpp"
#include "commun/runtime.hpp"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace quillmoor::pont {

// An answer that comes later: work the dispatcher runs on the runtime.
using ReponseDifferee = asio::awaitable<Resultat<Json>>;

// What a command handler gives back: its answer now, or the work that will make
// it. Only the dispatcher answers the page, so each call is answered once.
class Issue {
public:
    Issue(Resultat<Json> immediate) : valeur_(std::move(immediate)) {} // NOLINT(google-explicit-constructor)
    Issue(Json valeur) : valeur_(Resultat<Json>(std::move(valeur))) {} // NOLINT(google-explicit-constructor)
    Issue(Echec echec) : valeur_(Resultat<Json>(std::move(echec))) {}  // NOLINT(google-explicit-constructor)
    Issue(ReponseDifferee differee) : valeur_(std::move(differee)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] Resultat<Json>* immediate() { return std::get_if<Resultat<Json>>(&valeur_); }
    [[nodiscard]] ReponseDifferee* differee() { return std::get_if<ReponseDifferee>(&valeur_); }

private:
    std::variant<Resultat<Json>, ReponseDifferee> valeur_;
};

// Null for a success without a value, the failure's text otherwise.
[[nodiscard]] inline Resultat<Json> vide(const Resultat<void>& r)
{
    if (!r) {
        return Echec(r.error());
    }
    return Json(nullptr);
}

// Blocking work (files, the credential store, the network) run on the
// runtime's pool; the call is answered when it ends.
template <class Travail> ReponseDifferee reponse_du_pool(Runtime& runtime, Travail travail)
{
    co_return co_await runtime.sur_le_pool(std::move(travail));
}

// Waits for an answer a platform gives through a callback (`lancer` receives
// it), on whatever thread it comes. A callback dropped unanswered ends the wait,
// and the call is answered as interrupted; a second answer is ignored.
template <class Lancer> ReponseDifferee attendre_le_rappel(Lancer lancer)
{
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Resultat<Json>)>(
        [&lancer](auto suite) {
            using Suite = decltype(suite);
            struct Attente {
                std::mutex verrou;
                std::optional<Suite> suite;
            };
            auto attente = std::make_shared<Attente>();
            attente->suite.emplace(std::move(suite));
            lancer(std::function<void(Resultat<Json>)>([attente](Resultat<Json> r) {
                std::optional<Suite> s;
                {
                    std::scoped_lock v(attente->verrou);
                    if (attente->suite) {
                        s.emplace(std::move(*attente->suite));
                        attente->suite.reset();
                    }
                }
                if (s) {
                    auto executeur = asio::get_associated_executor(*s);
                    asio::post(executeur,
                               [s = std::move(*s), r = std::move(r)]() mutable { std::move(s)(std::move(r)); });
                }
            }));
        },
        asio::use_awaitable);
}

} // namespace quillmoor::pont

/*
 * Hands a Reponse to a task on the runtime and checks how it ends for the page. Copies of the
 * Reponse live in the task's lambda, so a reply can end by a call or by the loss of its last copy.
 * In each case the test expects one result on its own thread, then compares the journal.
 */
#include "commun/runtime.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reception_d_une_reponse.hpp"
#include "pont/reponse.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace quillmoor::pont {
namespace {

using Json = nlohmann::json;

// However a reply ends on a worker (given there, its last copy dropped there,
// or its task ended by an exception), the page hears it once, on the loop.
TEST(Reponse, ArriveToujoursSurLaBoucleEtUneSeuleFois)
{
    struct Cas {
        std::string nom;
        std::function<void(Runtime&, Reponse)> sur_un_ouvrier;
        Resultat<Json> attendu;
        std::optional<std::string> diagnostic;
    };
    const std::vector<Cas> cas{
        {"donnee",
         [](Runtime& r, Reponse rep) {
             r.lancer([rep]() -> asio::awaitable<void> {
                 // The captured copies are destroyed after this call; their end must not add a
                 // "commande interrompue" to the 7 already given.
                 rep(Json(7));
                 co_return;
             });
         },
         Json(7), std::nullopt},
        {"abandonnee", [](Runtime& r, Reponse rep) { r.lancer([rep]() -> asio::awaitable<void> { co_return; }); },
         Echec("commande interrompue"), std::nullopt},
        {"exception",
         [](Runtime& r, Reponse rep) {
             r.lancer([rep]() -> asio::awaitable<void> {
                 throw std::runtime_error("boom");
                 // Makes the lambda a coroutine, so the exception is raised in the task.
                 co_return;
             });
         },
         Echec("commande interrompue"), "[runtime] tache interrompue : boom"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::CoquilleMemoire boucle;
        memoire::JournalDErreurs journal("[runtime]");
        const auto reception = memoire::recevoir(boucle, [&c, &boucle](Runtime& runtime, Reponse::Envoi envoi) {
            // The Reponse holds a pointer to the loop, which is declared outside the lambda and so
            // outlives this call.
            c.sur_un_ouvrier(runtime, Reponse(std::move(envoi), &boucle));
        });
        ASSERT_EQ(reception.recus.size(), 1U);
        EXPECT_EQ(reception.recus[0], c.attendu);
        EXPECT_EQ(reception.fils[0], std::this_thread::get_id());
        const auto lignes = journal.lignes();
        if (c.diagnostic) {
            EXPECT_EQ(lignes, std::vector<std::string>{*c.diagnostic});
        } else {
            // Dropping a reply is silent; only the case that throws expects a journal line.
            EXPECT_TRUE(lignes.empty());
        }
    }
}

} // namespace
} // namespace quillmoor::pont

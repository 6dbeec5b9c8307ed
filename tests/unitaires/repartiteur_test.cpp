/*
 * Runs one command of each kind through a Repartiteur and checks the answer, the thread it arrives
 * on and the diagnostic left behind. Each case makes an Issue, from a value, a coroutine or a
 * platform callback, and a one-entry command table hands it to the dispatcher. memoire::recevoir
 * supplies the runtime and the sending function, and records what comes back through the in-memory
 * loop. The callback thread is shared by the cases and has to be joined before the runtime it
 * answers to is gone.
 */
#include "commun/runtime.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reception_d_une_reponse.hpp"
#include "pont/repartiteur.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::pont {
namespace {

ReponseDifferee apres_le_pool(Runtime& runtime)
{
    co_return Json(co_await runtime.sur_le_pool([] { return 2; }));
}

// The co_return is never reached, but it makes this function a coroutine. Without it the exception
// would leave through the call itself instead of ending a deferred task.
ReponseDifferee qui_leve()
{
    throw std::runtime_error("boom");
    co_return Json(nullptr);
}

// Whatever a handler gives back (an answer, work that ends, work that throws,
// a platform callback given twice or never), the page hears it once, on the loop.
TEST(Repartiteur, RepondUneSeuleFoisSurLaBoucleQuoiQueRendeLaCommande)
{
    struct Cas {
        std::string nom;
        std::function<Issue(Runtime&)> commande;
        Resultat<Json> attendu;
        std::optional<std::string> diagnostic;
    };
    // The "elsewhere" of a platform callback: a thread joined before the
    // runtime it posts to ends.
    std::thread ailleurs;
    const std::vector<Cas> cas{
        {"immediate", [](Runtime&) { return Issue(Json(1)); }, Json(1), std::nullopt},
        {"echec_immediat", [](Runtime&) { return Issue(Echec("non")); }, Echec("non"), std::nullopt},
        {"differee", [](Runtime& r) { return Issue(apres_le_pool(r)); }, Json(2), std::nullopt},
        {"exception", [](Runtime&) { return Issue(qui_leve()); }, Echec("commande interrompue"),
         "[runtime] tache interrompue : boom"},
        {"rappel_donne_deux_fois_ailleurs",
         [&ailleurs](Runtime&) {
             return Issue(attendre_le_rappel([&ailleurs](const std::function<void(Resultat<Json>)>& repondre) {
                 // repondre is copied into the thread because the reference ends with the
                 // enclosing call. Of its two answers only 3 may reach the page.
                 ailleurs = std::thread([repondre] {
                     repondre(Json(3));
                     repondre(Json(4));
                 });
             }));
         },
         Json(3), std::nullopt},
        {"rappel_oublie",
         [](Runtime&) { return Issue(attendre_le_rappel([](const std::function<void(Resultat<Json>)>&) {})); },
         Echec("commande interrompue"), std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::CoquilleMemoire boucle;
        memoire::JournalDErreurs journal("[runtime]");
        const auto reception = memoire::recevoir(
            boucle,
            [&c, &boucle](Runtime& runtime, Reponse::Envoi envoi) {
                TableDeCommandes propres{
                    {"essai", [&c, &runtime](const Appel&, const Arguments&) { return c.commande(runtime); }}};
                // The dispatcher is destroyed when this lambda returns, so a deferred answer has
                // to arrive without it.
                const Repartiteur repartiteur(std::move(propres), {}, boucle, runtime);
                repartiteur.traiter(Appel{"main", "essai", Json::object()}, std::move(envoi));
            },
            [&ailleurs] {
                // Only one case starts the thread, and joining one that was never started throws.
                if (ailleurs.joinable()) {
                    ailleurs.join();
                }
            });
        ASSERT_EQ(reception.recus.size(), 1U);
        EXPECT_EQ(reception.recus[0], c.attendu);
        EXPECT_EQ(reception.fils[0], std::this_thread::get_id());
        const auto lignes = journal.lignes();
        // A thrown exception and a forgotten callback give the page the same error, but only the
        // exception leaves a line in the journal.
        EXPECT_EQ(lignes, c.diagnostic ? std::vector<std::string>{*c.diagnostic} : std::vector<std::string>{});
    }
}

} // namespace
} // namespace quillmoor::pont

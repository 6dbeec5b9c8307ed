// Work posted from any thread runs on the loop's thread, in the order it was
// posted; a thread that waits for the loop's answer gets it, and the loop
// itself never waits for itself.
#include "contrats/boucle.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quillmoor::contrats {
namespace {

using namespace std::chrono_literals;

// A case whose awaited event never comes ends the loop rather than hanging.
constexpr auto garde = 20s;

TEST_P(ContratDeLaBoucle, CeQueLesAutresFilsConfientVientSurLaBoucleDansSonOrdre)
{
    auto& c = application();
    std::vector<int> ordre; // touched on the loop only
    std::atomic<bool> hors_du_fil{false};
    std::atomic<bool> fil_mal_reconnu{false};
    std::atomic<int> reponse{0};
    bool delai_depasse = false;
    std::jthread ouvrier;
    plateforme::Crochets crochets;
    crochets.installation = [&]() -> Resultat<void> {
        c.apres(garde, [&] {
            delai_depasse = true;
            c.sortir(0);
        });
        ouvrier = std::jthread([&] {
            fil_mal_reconnu = fil_mal_reconnu || c.sur_le_fil_de_la_boucle();
            for (int i = 0; i < 100; ++i) {
                c.sur_la_boucle([&, i] {
                    hors_du_fil = hors_du_fil || !c.sur_le_fil_de_la_boucle();
                    ordre.push_back(i);
                });
            }
            // The answer comes once the loop has run everything posted before.
            reponse = plateforme::sur_la_boucle_et_attendre(c, [&] {
                hors_du_fil = hors_du_fil || !c.sur_le_fil_de_la_boucle();
                return static_cast<int>(ordre.size());
            });
            plateforme::sur_la_boucle_et_attendre(c, [&] { ordre.push_back(100); });
            c.sur_la_boucle([&] { c.sortir(7); });
        });
        return {};
    };
    const auto statut = executer(std::move(crochets));
    ouvrier = {};
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_FALSE(delai_depasse);
    EXPECT_EQ(*statut, 7);
    EXPECT_FALSE(hors_du_fil);
    EXPECT_FALSE(fil_mal_reconnu);
    EXPECT_EQ(reponse, 100);
    ASSERT_EQ(ordre.size(), 101U);
    for (int i = 0; i <= 100; ++i) {
        EXPECT_EQ(ordre[static_cast<std::size_t>(i)], i);
    }
}

// On the loop, a query runs inline, and work posted from the loop comes after
// the work that posted it, in order.
TEST_P(ContratDeLaBoucle, SurLaBoucleRienNAttendLaBoucle)
{
    auto& c = application();
    std::vector<int> ordre;
    bool sur_le_fil = false;
    int en_ligne = 0;
    bool delai_depasse = false;
    plateforme::Crochets crochets;
    crochets.installation = [&]() -> Resultat<void> {
        c.apres(garde, [&] {
            delai_depasse = true;
            c.sortir(0);
        });
        sur_le_fil = c.sur_le_fil_de_la_boucle();
        c.sur_la_boucle([&] {
            ordre.push_back(1);
            c.sur_la_boucle([&] {
                ordre.push_back(3);
                c.sortir(5);
            });
            en_ligne = plateforme::sur_la_boucle_et_attendre(c, [&] {
                ordre.push_back(2);
                return 42;
            });
        });
        ordre.push_back(0);
        return {};
    };
    const auto statut = executer(std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_FALSE(delai_depasse);
    EXPECT_EQ(*statut, 5);
    EXPECT_TRUE(sur_le_fil);
    EXPECT_EQ(en_ligne, 42);
    EXPECT_EQ(ordre, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
} // namespace quillmoor::contrats

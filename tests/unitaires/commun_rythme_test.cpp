// The minimum pace of a download, judged as its pieces arrive.
#include "commun/rythme.hpp"
#include "memoire/temps_manuel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;

TEST(SurveillanceDuRythme, TooSlowOnlyOnceAWholeWindowBroughtLessThanItsShare)
{
    // (milliseconds since the start, bytes) of each piece; the last one's verdict.
    struct Cas {
        const char* nom;
        std::vector<std::pair<int, std::uint64_t>> morceaux;
        bool suffisant;
    };
    const Cas cas[] = {
        {"fast throughout", {{100, 4096}, {500, 4096}, {1200, 4096}}, true},
        {"slow, but the first window is not over", {{100, 1}, {900, 1}}, true},
        {"a byte now and then", {{100, 1}, {600, 1}, {1100, 1}}, false},
        {"a pause, then enough within the last window", {{100, 10}, {1500, 600}, {1600, 600}}, true},
        {"enough long ago, too little lately", {{100, 5000}, {1300, 1}}, false},
        {"exactly the share of the last window", {{100, 0}, {1000, 1024}}, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::TempsManuel temps;
        const auto debut = temps.maintenant();
        SurveillanceDuRythme rythme({.octets_par_seconde = 1024, .fenetre = 1s}, temps);
        bool suffisant = true;
        for (const auto& [ms, n] : c.morceaux) {
            temps.avancer(std::chrono::duration_cast<std::chrono::milliseconds>(debut + std::chrono::milliseconds(ms) -
                                                                                temps.maintenant()));
            suffisant = rythme.recevoir(n);
        }
        EXPECT_EQ(suffisant, c.suffisant);
        EXPECT_EQ(rythme.raison(), "trop lent : moins de 1 Kio/s pendant 1 s");
    }
    memoire::TempsManuel temps;
    SurveillanceDuRythme sans_regle({}, temps);
    temps.avancer(1h);
    EXPECT_TRUE(sans_regle.recevoir(0));
}

} // namespace
} // namespace quillmoor

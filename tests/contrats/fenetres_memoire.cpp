// The windows contract against the in-memory platform, whose loop runs posted
// work and moves its own clock on, so its delays cost no real time.
#include "contrats/fenetres.hpp"
#include "memoire/plateforme_memoire.hpp"

namespace quillmoor::contrats {
namespace {

class BancMemoire final : public BancDesFenetres {
public:
    BancMemoire()
    {
        coquille_.scenario = [](memoire::CoquilleMemoire& c) {
            using namespace std::chrono_literals;
            // A minute of the loop's own time bounds a case that never ends.
            for (int pas = 0; pas < 60'000 && c.sorties.empty(); ++pas) {
                while (c.sorties.empty() && c.executer_la_boucle(0ms)) {
                }
                if (c.sorties.empty()) {
                    c.avancer(1ms);
                }
            }
        };
    }
    plateforme::Application& application() override { return coquille_; }

private:
    memoire::CoquilleMemoire coquille_;
};

INSTANTIATE_TEST_SUITE_P(Memoire, ContratDesFenetres,
                         ::testing::Values(DosDesFenetres{"memoire", [] { return std::make_unique<BancMemoire>(); }}),
                         nom_du_dos);

} // namespace
} // namespace quillmoor::contrats

// The loop contract against the in-memory loop, run here as a real loop runs:
// it waits for the work other threads post rather than moving its clock on.
#include "contrats/boucle.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <chrono>
#include <memory>

namespace quillmoor::contrats {
namespace {

class BancMemoire final : public BancDesFenetres {
public:
    BancMemoire()
    {
        coquille_.scenario = [](memoire::CoquilleMemoire& c) {
            // Half a minute without any work bounds a case that never ends.
            while (c.sorties.empty() && c.executer_la_boucle(std::chrono::seconds(30))) {
            }
        };
    }
    plateforme::Application& application() override { return coquille_; }

private:
    memoire::CoquilleMemoire coquille_;
};

INSTANTIATE_TEST_SUITE_P(Memoire, ContratDeLaBoucle,
                         ::testing::Values(DosDesFenetres{"memoire", [] { return std::make_unique<BancMemoire>(); }}),
                         nom_du_dos);

} // namespace
} // namespace quillmoor::contrats

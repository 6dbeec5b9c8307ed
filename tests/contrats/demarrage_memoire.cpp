// The start-with-the-system contract against the in-memory entry.
#include "contrats/demarrage.hpp"
#include "memoire/bureau_memoire.hpp"

namespace quillmoor::contrats {
namespace {

class BancMemoire final : public BancDuDemarrage {
public:
    plateforme::DemarrageSysteme& demarrage() override { return demarrage_; }
    std::string programme() const override { return "quillmoor"; }
    // The in-memory entry is always made for the program.
    std::vector<std::string> commande_lancee() const override
    {
        return demarrage_.entree ? std::vector<std::string>{programme()} : std::vector<std::string>{};
    }
    void couper_comme_l_utilisateur() override { demarrage_.coupee_par_l_utilisateur = true; }

private:
    memoire::DemarrageMemoire demarrage_;
};

INSTANTIATE_TEST_SUITE_P(Memoire, ContratDuDemarrage,
                         ::testing::Values(DosDuDemarrage{"memoire", [] { return std::make_unique<BancMemoire>(); }}),
                         nom_du_demarrage);

} // namespace
} // namespace quillmoor::contrats

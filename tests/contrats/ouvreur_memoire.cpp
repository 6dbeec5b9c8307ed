// The link opener's contract against the in-memory opener, whose browser is
// the list of what it was handed.
#include "contrats/ouvreur.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace quillmoor::contrats {
namespace {

class BancMemoire final : public BancOuvreur {
public:
    std::string panne() const override { return ""; }
    plateforme::Ouvreur& ouvreur() override { return ouvreur_; }
    bool navigateur_de_remplacement() const override { return true; }
    std::vector<std::string> attendre_les_lancements(std::size_t /*combien*/) override
    {
        std::vector<std::string> nouveaux(std::next(ouvreur_.ouverts.begin(), static_cast<std::ptrdiff_t>(vus_)),
                                          ouvreur_.ouverts.end());
        vus_ = ouvreur_.ouverts.size();
        return nouveaux;
    }

private:
    memoire::OuvreurMemoire ouvreur_;
    std::size_t vus_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Memoire, ContratOuvreur,
                         ::testing::Values(DosOuvreur{"memoire", [] { return std::make_unique<BancMemoire>(); }}),
                         nom_du_dos_ouvreur);

} // namespace
} // namespace quillmoor::contrats

// The link opener's contract against the shell. Under wine the shell hands web
// addresses to the build machine's own browser, which no test may start: this
// back end has no stand-in browser, and only what the seam refuses is checked.
#include "contrats/ouvreur.hpp"
#include "plateforme/windows/ouvreur_shell.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quillmoor::contrats {
namespace {

class BancShell final : public BancOuvreur {
public:
    std::string panne() const override { return ""; }
    plateforme::Ouvreur& ouvreur() override { return *ouvreur_; }
    bool navigateur_de_remplacement() const override { return false; }
    std::vector<std::string> attendre_les_lancements(std::size_t /*combien*/) override { return {}; }

private:
    std::unique_ptr<plateforme::Ouvreur> ouvreur_ = plateforme::systeme::creer_ouvreur_shell();
};

INSTANTIATE_TEST_SUITE_P(Shell, ContratOuvreur,
                         ::testing::Values(DosOuvreur{"shell", [] { return std::make_unique<BancShell>(); }}),
                         nom_du_dos_ouvreur);

} // namespace
} // namespace quillmoor::contrats

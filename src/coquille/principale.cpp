#include "coquille/principale.hpp"

namespace quillmoor {

void montrer_la_principale(plateforme::Coquille& coquille)
{
    if (!coquille.fenetre_existe("main")) {
        return;
    }
    // Each step is worth trying even when the one before it failed.
    (void)coquille.demander("main", plateforme::DemandeFenetre::montrer);
    (void)coquille.demander("main", plateforme::DemandeFenetre::deminimiser);
    (void)coquille.demander("main", plateforme::DemandeFenetre::focus);
}

} // namespace quillmoor

#include "plateforme/coquille.hpp"

namespace quillmoor::plateforme {

void montrer_la_principale(Fenetres& fenetres)
{
    if (!fenetres.fenetre_existe("main")) {
        return;
    }
    // Each step is worth trying even when the one before it failed.
    (void)fenetres.demander("main", DemandeFenetre::montrer);
    (void)fenetres.demander("main", DemandeFenetre::deminimiser);
    (void)fenetres.demander("main", DemandeFenetre::focus);
}

bool principale_fermee(Coquille& coquille)
{
    return sur_la_boucle_et_attendre(coquille, [&coquille] {
        if (!coquille.fenetre_existe("main")) {
            return false;
        }
        const auto etat = coquille.etat_de_la_fenetre("main");
        return etat && !etat->visible && !etat->minimisee;
    });
}

} // namespace quillmoor::plateforme

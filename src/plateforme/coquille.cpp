#include "plateforme/coquille.hpp"

#include <fmt/format.h>

#include <utility>

namespace quillmoor::plateforme {

Resultat<void> Vues::emettre(std::string_view label, std::string_view evenement, std::string_view charge_json)
{
    auto adresse = adresse_actuelle(label);
    if (!adresse) {
        return Echec(std::move(adresse.error()));
    }
    if (!adresse->starts_with(adresse_des_pages())) {
        return Echec(fmt::format("la fenetre {} n'affiche pas les pages de l'application", label));
    }
    return livrer_l_evenement(label, evenement, charge_json);
}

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

bool principale_fermee(Boucle& boucle, const Fenetres& fenetres)
{
    return sur_la_boucle_et_attendre(boucle, [&fenetres] {
        if (!fenetres.fenetre_existe("main")) {
            return false;
        }
        const auto etat = fenetres.etat_de_la_fenetre("main");
        return etat && !etat->visible && !etat->minimisee;
    });
}

} // namespace quillmoor::plateforme

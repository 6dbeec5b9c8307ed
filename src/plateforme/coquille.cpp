#include "plateforme/coquille.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <utility>

namespace quillmoor::plateforme {

Resultat<void> Vues::emettre(std::string_view label, std::string_view evenement, std::string_view charge_json)
{
    auto adresse = adresse_actuelle(label);
    if (!adresse) {
        return Echec(std::move(adresse.error()));
    }
    // The address is read again for each event because the view may have navigated since the last
    // one.
    if (!adresse->starts_with(adresse_des_pages())) {
        return Echec(fmt::format("la fenetre {} n'affiche pas les pages de l'application", label));
    }
    return livrer_l_evenement(label, evenement, charge_json);
}

namespace {

// "http://" or "https://" in any letter case, then a host: nothing a desktop
// could take for a path, a program or another handler.
bool adresse_web(std::string_view url)
{
    const auto commence = [&](std::string_view prefixe) {
        if (url.size() <= prefixe.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefixe.size(); ++i) {
            const char c = url[i];
            const char minuscule = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (minuscule != prefixe[i]) {
                return false;
            }
        }
        return true;
    };
    if (!commence("https://") && !commence("http://")) {
        return false;
    }
    // No control character nor space: one address, as the browser gets it.
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"') {
            return false;
        }
    }
    return true;
}

} // namespace

Resultat<void> Ouvreur::ouvrir(std::string_view url)
{
    if (!adresse_web(url)) {
        return Echec(fmt::format("ouverture impossible : adresse refusee : {}", url));
    }
    return lancer(url);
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

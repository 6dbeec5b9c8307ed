/*
 * Creates the tray icon with its menu and swaps that menu when the language changes. Entries are
 * matched to actions by identifier, never by label, and both languages share the same identifiers,
 * so the handler given at creation needs no change when the menu is rebuilt.
 */
#include "bureau/plateau.hpp"

#include "plateforme/boucle.hpp"
#include "plateforme/coquille.hpp"

#include <string>
#include <utility>

namespace quillmoor::bureau {

const TextesDesMenus& textes_des_menus(std::string_view langue)
{
    return langue == "en" ? textes_anglais : textes_francais;
}

plateforme::MenuDuPlateau construire_le_menu(const TextesDesMenus& textes)
{
    using Genre = plateforme::ElementDeMenu::Genre;
    return {
        {Genre::texte, "afficher", std::string(textes.afficher)},
        {Genre::separateur, {}, {}},
        {Genre::texte, "quitter", std::string(textes.quitter)},
    };
}

Resultat<void> creer_le_plateau(plateforme::Plateau& plateau, plateforme::Fenetres& fenetres,
                                std::function<void()> demander_a_quitter)
{
    // The handlers keep a reference to `fenetres`, which must therefore outlive the icon, while
    // the quit request is moved in and owned by the handler.
    plateforme::IconeDuPlateau icone{
        .identifiant = std::string(identifiant_du_plateau),
        .bulle = "Quillmoor",
        .menu = construire_le_menu(textes_francais),
        .clic_gauche = [&fenetres] { montrer_la_principale(fenetres); },
        .element_choisi =
            [&fenetres, quitter = std::move(demander_a_quitter)](std::string_view element) {
                if (element == "afficher") {
                    montrer_la_principale(fenetres);
                } else if (element == "quitter") {
                    quitter();
                }
            },
    };
    return plateau.creer(std::move(icone));
}

Resultat<void> langue_des_menus(plateforme::Plateau& plateau, plateforme::Boucle& boucle, std::string_view langue)
{
    const TextesDesMenus& textes = textes_des_menus(langue);
    // The lambda borrows `textes` and the parameters by reference, which holds only because this
    // call waits until the loop has run it.
    return sur_la_boucle_et_attendre(boucle, [&]() -> Resultat<void> {
        if (!plateau.existe(identifiant_du_plateau)) {
            return {};
        }
        return plateau.remplacer_le_menu(identifiant_du_plateau, construire_le_menu(textes));
    });
}

} // namespace quillmoor::bureau

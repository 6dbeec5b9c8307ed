/*
 * Turns a list of menu items into an owned Win32 popup menu, stopping at the first item that
 * fails. The size check comes first; the items are then appended in order, so that a chosen
 * command leads back to an index in the list.
 */
#include "plateforme/windows/menu_du_plateau.hpp"

#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme {

Resultat<Menu> construire_le_menu(const MenuDuPlateau& menu)
{
    if (menu.size() > elements_de_menu_au_plus) {
        return Echec(fmt::format("{} elements, {} au plus", menu.size(), elements_de_menu_au_plus));
    }
    // Owned from here on, so each early return below destroys the half-built menu.
    Menu popup(::CreatePopupMenu());
    if (!popup) {
        return Echec(texte_de_l_erreur(::GetLastError()));
    }
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const ElementDeMenu& element = menu[i];
        BOOL ajoute = FALSE;
        if (element.genre == ElementDeMenu::Genre::separateur) {
            ajoute = ::AppendMenuW(popup.get(), MF_SEPARATOR, 0, nullptr);
        } else {
            auto texte = en_utf16(element.texte);
            if (!texte) {
                return Echec(fmt::format("element {} : {}", i + 1, texte.error()));
            }
            // Windows reads "&" as the mark of an access key; "&&" shows one.
            std::wstring libelle;
            libelle.reserve(texte->size());
            for (const wchar_t c : *texte) {
                libelle += c;
                if (c == L'&') {
                    libelle += L'&';
                }
            }
            // A separator also uses up a position: in text, separator, text the commands are 1 and
            // 3, and 3 leads straight back to menu[2].
            ajoute = ::AppendMenuW(popup.get(), MF_STRING, i + 1, libelle.c_str());
        }
        if (ajoute == 0) {
            return Echec(fmt::format("element {} : {}", i + 1, texte_de_l_erreur(::GetLastError())));
        }
    }
    return popup;
}

} // namespace quillmoor::plateforme::systeme

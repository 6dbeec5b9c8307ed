#pragma once

#include "commun/resultat.hpp"
#include "plateforme/plateau.hpp"

#include <windows.h>

#include <cstddef>
#include <memory>
#include <type_traits>

namespace quillmoor::plateforme::systeme {

struct DetruireLeMenu {
    void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};

// An owned menu.
using Menu = std::unique_ptr<std::remove_pointer_t<HMENU>, DetruireLeMenu>;

// More items than this is a fault of the caller, not a menu anyone could read.
inline constexpr std::size_t elements_de_menu_au_plus = 1000;

// A popup menu of `menu`: each text item's command is its position in `menu`
// plus one (0 is "nothing chosen"), a separator stays a separator whatever
// identifier it carries. "&" shows as itself, not as the mark of an access key.
// Errors: "{n} elements, 1000 au plus", "element {i} : texte invalide : pas de
// l'UTF-8" (i from 1).
[[nodiscard]] Resultat<Menu> construire_le_menu(const MenuDuPlateau& menu);

} // namespace quillmoor::plateforme::systeme

/*
 * Puts the caller's label, unchanged, into a fixed text for a window that isn't found, has no page
 * or already exists.
 */
#include "plateforme/textes_des_fenetres.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme {

std::string fenetre_introuvable(std::string_view label)
{
    return fmt::format("fenetre introuvable : {}", label);
}

std::string fenetre_sans_page(std::string_view label)
{
    return fmt::format("fenetre sans page : {}", label);
}

std::string fenetre_deja_la(std::string_view label)
{
    return fmt::format("la fenetre {} existe deja", label);
}

} // namespace quillmoor::plateforme

/*
 * Builds the comment that ties a signature to one interface version, and turns down a signature
 * whose comment has our prefix but names another version or purpose.
 */
#include "interface/signature.hpp"

#include <fmt/format.h>

namespace quillmoor::interface {
namespace {

// Every comment our publishing tool writes starts with it.
constexpr std::string_view prefixe_de_nos_commentaires = "quillmoor-";
// Must itself begin with the prefix above, or comments for other versions would pass as foreign
// ones.
constexpr std::string_view prefixe_d_interface = "quillmoor-interface ";

} // namespace

std::string commentaire_d_interface(std::string_view version)
{
    return fmt::format("{}{}", prefixe_d_interface, version);
}

Resultat<void> accepter_le_commentaire_d_interface(std::string_view commentaire, std::string_view version)
{
    // For 1.2.0, "quillmoor-interface 1.2.0" passes and "quillmoor-interface 1.1.0" fails.
    if (!commentaire.starts_with(prefixe_de_nos_commentaires) || commentaire == commentaire_d_interface(version)) {
        return {};
    }
    return Echec(fmt::format("signature faite pour autre chose : {}", commentaire_cite(commentaire)));
}

} // namespace quillmoor::interface

#pragma once

#include "commun/resultat.hpp"
#include "commun/signature.hpp"

#include <string>
#include <string_view>

namespace quillmoor::interface {

// The trusted comment the publishing tool gives a bundle's signature.
[[nodiscard]] std::string commentaire_d_interface(std::string_view version);

// A bundle's verified comment: "quillmoor-interface <version>" for this very
// version, or any comment not of ours (minisign's default one, so that bundles
// signed before the comment existed stay valid). Another of our comments, such
// as a program release's, is refused: "signature faite pour autre chose : …".
[[nodiscard]] Resultat<void> accepter_le_commentaire_d_interface(std::string_view commentaire,
                                                                 std::string_view version);

} // namespace quillmoor::interface

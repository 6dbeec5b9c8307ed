#pragma once

#include <string>
#include <string_view>

namespace quillmoor::interface {

// The CSP source expression "'sha256-<Base64>'" of a script text. CR LF and lone CR
// are turned into LF first, as browsers do before hashing an inline script, so the
// hash does not depend on how the file was saved.
[[nodiscard]] std::string source_d_empreinte(std::string_view texte);

} // namespace quillmoor::interface

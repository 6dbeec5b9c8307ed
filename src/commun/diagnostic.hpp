#pragma once

#include <string_view>

namespace quillmoor {

// One line on standard error, "[module] texte", written in one piece so lines
// from several threads never interleave.
void diagnostic(std::string_view module, std::string_view texte);

} // namespace quillmoor

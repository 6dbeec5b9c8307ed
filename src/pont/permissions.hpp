#pragma once

#include <string_view>

namespace quillmoor::pont {

// Whether the page of the window with this label may call this platform command
// ("group:operation"). Only the pages of "main" (and a "tray-panel", which this
// shell never creates) hold a permission set; every other window holds none.
[[nodiscard]] bool commande_permise(std::string_view label, std::string_view commande);

} // namespace quillmoor::pont

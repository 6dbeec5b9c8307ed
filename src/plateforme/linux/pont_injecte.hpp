#pragma once

#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// The script run before any page script in the top frame of the main window:
// it defines window.__QUILLMOOR__ and the receiver of the shell's events.
// `jeton` travels with every message so that frames of other origins, which
// can reach WebKit's message handlers but not this script, are refused.
[[nodiscard]] std::string script_du_pont(std::string_view nom_du_canal, std::string_view jeton);

} // namespace quillmoor::plateforme::systeme

#pragma once

#include "coquille/configuration.hpp"

#include <span>
#include <string>
#include <string_view>

namespace quillmoor::coquille {

// The Content-Security-Policy header of a page of the main window, with the
// nonces put in this response and the hashes of the scripts the page may run.
[[nodiscard]] std::string politique_de_securite(const Configuration& configuration, std::string_view nonce_script,
                                                std::string_view nonce_style, std::span<const std::string> empreintes);

} // namespace quillmoor::coquille

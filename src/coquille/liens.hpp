#pragma once

#include "coquille/configuration.hpp"

#include <string>
#include <string_view>

namespace quillmoor::coquille {

// Whether the page may open this URL in the system browser: "https://", one of the
// allowed hosts (the service's domain with or without "www.", a single-label
// lower-case subdomain of it, Discord, the payment pages), then nothing or "/"
// followed by non-white-space characters. No port, no user part, no other scheme.
[[nodiscard]] bool lien_autorise(const Configuration& configuration, std::string_view url);

// Whether a page request stays within the service: the origin followed by "/".
[[nodiscard]] bool requete_dans_le_perimetre(const Configuration& configuration, std::string_view url);

} // namespace quillmoor::coquille

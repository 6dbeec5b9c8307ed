#pragma once

#include "coquille/configuration.hpp"
#include "interface/source_de_contenu.hpp"
#include "plateforme/application.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::coquille {

// The key for an address path: percent-decoded; a path with no file behind it
// falls back to "/index.html".
[[nodiscard]] std::string cle_de_la_page(const interface::SourceDeContenu& source, std::string_view chemin);

[[nodiscard]] std::string type_mime_de(std::string_view cle);

// What to send for a request of `chemin`. Nothing when even "/index.html" is missing.
[[nodiscard]] std::optional<plateforme::PageServie>
servir_la_page(const Configuration& configuration, const interface::SourceDeContenu& source, std::string_view chemin);

} // namespace quillmoor::coquille

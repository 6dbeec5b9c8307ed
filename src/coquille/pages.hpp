#pragma once

#include "coquille/configuration.hpp"
#include "interface/source_de_contenu.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

// One answer of the page handler.
struct PageServie {
    std::string cle;
    std::string type_mime;
    // HTML pages are rewritten for each response (fresh nonces); other files are
    // served from the source as they are.
    std::optional<std::string> corps_reecrit;
    const std::string* corps = nullptr;
    std::optional<std::string> politique; // Content-Security-Policy, sent with every response
};

// The key for an address path: percent-decoded; a path with no file behind it
// falls back to "/index.html".
[[nodiscard]] std::string cle_de_la_page(const interface::SourceDeContenu& source, std::string_view chemin);

[[nodiscard]] std::string type_mime_de(std::string_view cle);

// What to send for a request of `chemin`. Nothing when even "/index.html" is missing.
[[nodiscard]] std::optional<PageServie>
servir_la_page(const Configuration& configuration, const interface::SourceDeContenu& source, std::string_view chemin);

} // namespace quillmoor

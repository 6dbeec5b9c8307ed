#pragma once

// Deterministic inputs for the measurements: an interface bundle shaped like a
// real one, and a large page full of inline scripts.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmoor::mesures {

struct CompositionDuPaquet {
    std::size_t fichiers = 0;
    std::uint64_t octets_deplies = 0;
    std::uint64_t octets_incompressibles = 0;
};

// A gzip'd tar bundle of at least `taille_visee` bytes: a card, index.html, then
// rounds of minified-looking JavaScript, CSS, HTML pages with inline scripts and
// incompressible assets (fonts, images) until the archive reaches the size.
// The same size always gives the same bytes.
[[nodiscard]] std::string paquet_de_mesure(std::size_t taille_visee, CompositionDuPaquet* composition = nullptr);

// An HTML page of about `taille_visee` bytes with one inline script every few
// hundred bytes, styles, comments and external scripts between them.
[[nodiscard]] std::string page_de_mesure(std::size_t taille_visee);

} // namespace quillmoor::mesures

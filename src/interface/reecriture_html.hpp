#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::interface {

struct PageReecrite {
    std::string texte;                   // the page to serve
    std::vector<std::string> empreintes; // hash sources of its inline scripts, in document order
};

// Prepares a page for the content security policy: nonce placeholders on external
// scripts and on style elements, and the hashes of inline scripts. A small scanner,
// not an HTML parser: it only looks at the four raw-text elements (script, style,
// title, textarea) and at comments, and copies everything else unchanged. Invalid
// UTF-8 is replaced by U+FFFD first. Cannot fail.
[[nodiscard]] PageReecrite reecrire_la_page(std::string_view octets);

} // namespace quillmoor::interface

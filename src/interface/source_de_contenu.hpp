#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmoor::interface {

// Tokens put in the HTML pages where a nonce belongs; the page handler replaces
// them with a fresh nonce on every response.
inline constexpr std::string_view marque_nonce_script = "__QUILLMOOR_JS_NONCE__"; // 22 characters
inline constexpr std::string_view marque_nonce_style = "_QUILLMOOR_CSS_NONCE_";   // 21 characters

// Where the pages of the main window come from: the embedded bundle or a stored one.
class SourceDeContenu {
public:
    SourceDeContenu() = default;
    SourceDeContenu(const SourceDeContenu&) = delete;
    SourceDeContenu& operator=(const SourceDeContenu&) = delete;
    virtual ~SourceDeContenu() = default;

    // The bytes served under a key ("/index.html"), or nullptr.
    [[nodiscard]] virtual const std::string* obtenir(std::string_view cle) const = 0;
    [[nodiscard]] virtual std::vector<std::pair<std::string_view, std::string_view>> enumerer() const = 0;
    // Hash sources ("'sha256-…'") that the policy must list for this page.
    [[nodiscard]] virtual std::vector<std::string> empreintes_pour_la_page(std::string_view cle) const = 0;
    virtual void preparer() {}
};

} // namespace quillmoor::interface

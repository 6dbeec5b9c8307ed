#pragma once

#include <string_view>

namespace quillmoor {

// White space, one set per meaning.

// ASCII white space of files and fields written by tools: space, tab, line
// ends, form feed, vertical tab.
inline constexpr std::string_view blancs_ascii = " \t\n\r\f\v";

// HTML's ASCII white space (no vertical tab).
[[nodiscard]] constexpr bool est_un_blanc_html(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The Unicode White_Space property.
[[nodiscard]] constexpr bool est_un_blanc_unicode(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// What JavaScript regular expressions take for "\s": Unicode White_Space
// without U+0085, with U+FEFF.
[[nodiscard]] constexpr bool est_un_blanc_de_regex(char32_t c)
{
    return c != 0x85 && (c == 0xFEFF || est_un_blanc_unicode(c));
}

// `texte` without the ASCII white space (space, tab, line ends, form feed,
// vertical tab) around it; what the files and fields written by tools allow.
[[nodiscard]] constexpr std::string_view sans_blancs(std::string_view texte)
{
    const auto debut = texte.find_first_not_of(blancs_ascii);
    if (debut == std::string_view::npos) {
        return {};
    }
    return texte.substr(debut, texte.find_last_not_of(blancs_ascii) - debut + 1);
}

// `texte` without Unicode white space around it; invalid UTF-8 counts as text.
[[nodiscard]] std::string_view sans_blancs_unicode(std::string_view texte);

} // namespace quillmoor

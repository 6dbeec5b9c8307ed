#pragma once

#include <string_view>

namespace quillmoor {

// `texte` without the ASCII white space (space, tab, line ends, form feed,
// vertical tab) around it; what the files and fields written by tools allow.
[[nodiscard]] constexpr std::string_view sans_blancs(std::string_view texte)
{
    constexpr std::string_view blancs = " \t\n\r\f\v";
    const auto debut = texte.find_first_not_of(blancs);
    if (debut == std::string_view::npos) {
        return {};
    }
    return texte.substr(debut, texte.find_last_not_of(blancs) - debut + 1);
}

} // namespace quillmoor

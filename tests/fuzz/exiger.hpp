#pragma once

// What every fuzz target shares: the input as text, and the check of an invariant.
// A broken invariant aborts, so libFuzzer keeps the input as a crash like any other.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#define EXIGER(condition)                                                                                              \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "invariant rompu : %s (%s:%d)\n", #condition, __FILE__, __LINE__);                    \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace quillmoor::fuzz {

inline std::string_view en_texte(const std::uint8_t* donnees, std::size_t taille)
{
    return {reinterpret_cast<const char*>(donnees), taille};
}

// The input cut at the first `separateur`: what comes before, and after (empty when absent).
inline std::pair<std::string_view, std::string_view> couper(std::string_view texte, char separateur)
{
    const auto i = texte.find(separateur);
    if (i == std::string_view::npos) {
        return {texte, {}};
    }
    return {texte.substr(0, i), texte.substr(i + 1)};
}

} // namespace quillmoor::fuzz

#pragma once

#include "commun/resultat.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillmoor {

// One step of UTF-8 decoding (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF). An invalid sequence reports the length of its maximal subpart,
// which is what one replacement character stands for.
struct CaractereLu {
    char32_t point = 0;
    std::size_t longueur = 0;
    bool valide = false;
};
[[nodiscard]] CaractereLu lire_un_caractere(std::string_view texte, std::size_t position);

[[nodiscard]] bool est_de_l_utf8(std::string_view texte);

// Every invalid sequence replaced by U+FFFD, one per maximal subpart.
[[nodiscard]] std::string utf8_avec_remplacement(std::string_view octets);

// The bytes as text, or "texte UTF-8 invalide".
[[nodiscard]] Resultat<std::string> decoder_l_utf8(std::span<const std::uint8_t> octets);

// Outside text quoted in an error message: valid UTF-8, at most about `limite` bytes.
[[nodiscard]] std::string apercu(std::string_view texte, std::size_t limite = 80);

} // namespace quillmoor

/*
 * Converts bytes to Base64 and back, three bytes to four symbols, through a 24-bit group held in
 * an integer. The encoder reads `alphabet` directly, while the decoder uses `inverse`, computed
 * from it at compile time, so the two directions cannot disagree. Decoding stops at the first
 * error and returns no partial result; an empty text gives an empty result.
 */
#include "commun/base64.hpp"

#include <array>

namespace quillmoor {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, or -1 outside the alphabet. The index goes through unsigned char
// because a plain char may be negative.
constexpr std::array<std::int8_t, 256> table_inverse()
{
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (size_t i = 0; i < alphabet.size(); ++i) {
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return t;
}

constexpr auto inverse = table_inverse();

} // namespace

std::string base64_encoder(std::span<const std::uint8_t> octets)
{
    std::string sortie;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
    sortie.reserve((octets.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= octets.size(); i += 3) {
        const std::uint32_t v = (octets[i] << 16U) | (octets[i + 1] << 8U) | octets[i + 2];
        sortie += alphabet[(v >> 18U) & 63U];
        sortie += alphabet[(v >> 12U) & 63U];
        sortie += alphabet[(v >> 6U) & 63U];
        sortie += alphabet[v & 63U];
    }
    const size_t reste = octets.size() - i;
    // The missing bytes count as zero bits. The single byte 0x66 gives v = 0x660000, hence symbols
    // 25 and 32, "Zg==".
    if (reste == 1) {
        const std::uint32_t v = octets[i] << 16U;
        sortie += alphabet[(v >> 18U) & 63U];
        sortie += alphabet[(v >> 12U) & 63U];
        sortie += "==";
    } else if (reste == 2) {
        const std::uint32_t v = (octets[i] << 16U) | (octets[i + 1] << 8U);
        sortie += alphabet[(v >> 18U) & 63U];
        sortie += alphabet[(v >> 12U) & 63U];
        sortie += alphabet[(v >> 6U) & 63U];
        sortie += '=';
    }
    return sortie;
}

std::string base64_encoder(std::string_view texte)
{
    return base64_encoder(std::span(reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()));
}

Resultat<std::vector<std::uint8_t>> base64_decoder(std::string_view texte)
{
    if (texte.size() % 4 != 0) {
        return Echec("longueur Base64 invalide");
    }
    std::vector<std::uint8_t> sortie;
    sortie.reserve(texte.size() / 4 * 3);
    for (size_t i = 0; i < texte.size(); i += 4) {
        const bool dernier = i + 4 == texte.size();
        std::array<int, 4> s{};
        int bourrage = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = texte[i + j];
            if (c == '=') {
                // Padding only at the very end, and only in the last two places.
                if (!dernier || j < 2) {
                    return Echec("caractere Base64 invalide");
                }
                ++bourrage;
                s[j] = 0;
                continue;
            }
            // Once padding has begun, only more padding may follow, so "Zg=A" is refused.
            if (bourrage > 0) {
                return Echec("caractere Base64 invalide");
            }
            const std::int8_t v = inverse[static_cast<unsigned char>(c)];
            if (v < 0) {
                return Echec("caractere Base64 invalide");
            }
            s[j] = static_cast<std::uint8_t>(v); // 0 to 63 here
        }
        const std::uint32_t v = (static_cast<std::uint32_t>(s[0]) << 18U) | (static_cast<std::uint32_t>(s[1]) << 12U) |
                                (static_cast<std::uint32_t>(s[2]) << 6U) | static_cast<std::uint32_t>(s[3]);
        // The bits that padding discards must be zero. "Zg==" gives 0x660000 and passes; "Zh=="
        // gives 0x661000, whose low 16 bits are not zero, and would otherwise decode to the same
        // byte.
        if ((bourrage == 1 && (v & 0xFFU) != 0) || (bourrage == 2 && (v & 0xFFFFU) != 0)) {
            return Echec("Base64 non canonique");
        }
        sortie.push_back(static_cast<std::uint8_t>(v >> 16U));
        if (bourrage < 2) {
            sortie.push_back(static_cast<std::uint8_t>(v >> 8U));
        }
        if (bourrage < 1) {
            sortie.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return sortie;
}

} // namespace quillmoor

/*
 * Decodes UTF-8 one character at a time and builds validation, repair and truncation on that step.
 * The loops advance by the reported length, which is at least 1 even for invalid bytes, so they
 * always end.
 */
#include "commun/utf8.hpp"

namespace quillmoor {
namespace {

constexpr std::string_view remplacement = "\xEF\xBF\xBD";

bool suite(unsigned char c, unsigned char bas = 0x80, unsigned char haut = 0xBF)
{
    return c >= bas && c <= haut;
}

} // namespace

// position must be below texte.size(), as the first byte is read without a check.
CaractereLu lire_un_caractere(std::string_view texte, std::size_t position)
{
    const auto octet = [&](std::size_t i) { return static_cast<unsigned char>(texte[position + i]); };
    const std::size_t reste = texte.size() - position;
    const unsigned char c = octet(0);
    if (c < 0x80) {
        return {c, 1, true};
    }
    std::size_t longueur = 0;
    char32_t point = 0;
    // Bounds of the second byte depend on the first one (overlongs, surrogates, > U+10FFFF).
    unsigned char bas = 0x80;
    unsigned char haut = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        longueur = 2;
        point = c & 0x1FU;
    } else if (c >= 0xE0 && c <= 0xEF) {
        longueur = 3;
        point = c & 0x0FU;
        // For example, after ED the second byte may not exceed 9F: ED A0 would begin a surrogate,
        // so ED alone is reported invalid with length 1.
        bas = c == 0xE0 ? 0xA0 : 0x80;
        haut = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        longueur = 4;
        point = c & 0x07U;
        bas = c == 0xF0 ? 0x90 : 0x80;
        haut = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i < longueur; ++i) {
        if (i >= reste || !suite(octet(i), i == 1 ? bas : 0x80, i == 1 ? haut : 0xBF)) {
            // The offending byte is not consumed: E2 82 41 gives length 2, and the 41 is then read
            // as "A".
            return {0, i, false};
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82, then to 0x20AC.
        point = (point << 6U) | (octet(i) & 0x3FU);
    }
    return {point, longueur, true};
}

bool est_de_l_utf8(std::string_view texte)
{
    for (std::size_t i = 0; i < texte.size();) {
        const auto lu = lire_un_caractere(texte, i);
        if (!lu.valide) {
            return false;
        }
        i += lu.longueur;
    }
    return true;
}

std::string utf8_avec_remplacement(std::string_view octets)
{
    std::string sortie;
    // Only a first estimate, since one bad byte grows to three.
    sortie.reserve(octets.size());
    std::size_t debut_valide = 0;
    for (std::size_t i = 0; i < octets.size();) {
        const auto lu = lire_un_caractere(octets, i);
        if (lu.valide) {
            i += lu.longueur;
            continue;
        }
        // Valid bytes are copied in whole runs, each flushed when an invalid sequence ends it.
        sortie.append(octets.substr(debut_valide, i - debut_valide));
        sortie.append(remplacement);
        i += lu.longueur;
        debut_valide = i;
    }
    sortie.append(octets.substr(debut_valide));
    return sortie;
}

Resultat<std::string> decoder_l_utf8(std::span<const std::uint8_t> octets)
{
    std::string texte(reinterpret_cast<const char*>(octets.data()), octets.size());
    if (!est_de_l_utf8(texte)) {
        return Echec("texte UTF-8 invalide");
    }
    return texte;
}

std::string apercu(std::string_view texte, std::size_t limite)
{
    // Repairing first means the limit applies to the final bytes and the cut below can rely on
    // valid UTF-8.
    std::string propre = utf8_avec_remplacement(texte);
    if (propre.size() <= limite) {
        return propre;
    }
    std::size_t coupe = limite;
    // Never cut inside a character.
    while (coupe > 0 && (static_cast<unsigned char>(propre[coupe]) & 0xC0U) == 0x80U) {
        --coupe;
    }
    propre.resize(coupe);
    // The dots come on top of the limit, so a limit of 80 can give 83 bytes.
    propre += "...";
    return propre;
}

} // namespace quillmoor

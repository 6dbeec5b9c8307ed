/*
 * Prepares a status line for Discord: it repairs the UTF-8, trims blanks, cuts the text to a
 * maximum length and drops it when too short.
 */
#include "presence/lignes.hpp"

#include "commun/texte.hpp"
#include "commun/utf8.hpp"

namespace quillmoor::presence {
namespace {

// Valid UTF-8 only: invalid bytes are replaced before anything is measured.
char32_t point_a(std::string_view texte, std::size_t position, std::size_t& longueur)
{
    const auto lu = lire_un_caractere(texte, position);
    longueur = lu.longueur;
    return lu.valide ? lu.point : U'\uFFFD';
}

} // namespace

std::optional<std::string> normaliser_la_ligne(const std::optional<std::string>& ligne)
{
    if (!ligne) {
        return std::nullopt;
    }
    const std::string propre = utf8_avec_remplacement(*ligne);
    const std::string_view texte = sans_blancs_unicode(propre);
    std::size_t unites = 0;
    std::size_t coupe = 0;
    while (coupe < texte.size()) {
        std::size_t longueur = 0;
        const char32_t p = point_a(texte, coupe, longueur);
        // Length is counted in UTF-16 units while coupe counts bytes: "é" adds 1 unit and 2 bytes,
        // U+1F600 adds 2 units and 4 bytes. A character that would pass the limit is left out
        // whole.
        const std::size_t u = p > 0xFFFF ? 2 : 1;
        if (unites + u > plus_longue_ligne) {
            break;
        }
        unites += u;
        coupe += longueur;
    }
    if (unites < plus_courte_ligne) {
        return std::nullopt;
    }
    // Copied, because texte only views the local propre.
    return std::string(texte.substr(0, coupe));
}

} // namespace quillmoor::presence

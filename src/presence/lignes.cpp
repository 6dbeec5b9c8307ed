#include "presence/lignes.hpp"

#include "commun/utf8.hpp"

namespace quillmoor {
namespace {

// Valid UTF-8 only: invalid bytes are replaced before anything is measured.
char32_t point_a(std::string_view texte, std::size_t position, std::size_t& longueur)
{
    const auto lu = lire_un_caractere(texte, position);
    longueur = lu.longueur;
    return lu.valide ? lu.point : U'\uFFFD';
}

} // namespace

bool est_un_blanc(char32_t p)
{
    return (p >= 0x09 && p <= 0x0D) || p == 0x20 || p == 0x85 || p == 0xA0 || p == 0x1680 ||
           (p >= 0x2000 && p <= 0x200A) || p == 0x2028 || p == 0x2029 || p == 0x202F || p == 0x205F || p == 0x3000;
}

std::string_view sans_blancs_autour(std::string_view texte)
{
    std::size_t debut = 0;
    std::size_t fin = 0; // end of the last character that is not white space
    bool vu = false;
    for (std::size_t i = 0; i < texte.size();) {
        std::size_t longueur = 0;
        const char32_t p = point_a(texte, i, longueur);
        if (!est_un_blanc(p)) {
            if (!vu) {
                debut = i;
                vu = true;
            }
            fin = i + longueur;
        }
        i += longueur;
    }
    return vu ? texte.substr(debut, fin - debut) : std::string_view{};
}

std::optional<std::string> normaliser_la_ligne(const std::optional<std::string>& ligne)
{
    if (!ligne) {
        return std::nullopt;
    }
    const std::string propre = utf8_avec_remplacement(*ligne);
    const std::string_view texte = sans_blancs_autour(propre);
    std::size_t unites = 0;
    std::size_t coupe = 0;
    while (coupe < texte.size()) {
        std::size_t longueur = 0;
        const char32_t p = point_a(texte, coupe, longueur);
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
    return std::string(texte.substr(0, coupe));
}

} // namespace quillmoor

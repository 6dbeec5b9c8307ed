/*
 * Trims Unicode white space in one forward pass, returning a view into the caller's text.
 */
#include "commun/texte.hpp"

#include "commun/utf8.hpp"

namespace quillmoor {

std::string_view sans_blancs_unicode(std::string_view texte)
{
    std::size_t debut = 0;
    std::size_t fin = 0; // end of the last character that is not white space
    bool vu = false;
    for (std::size_t i = 0; i < texte.size();) {
        const auto lu = lire_un_caractere(texte, i);
        if (!lu.valide || !est_un_blanc_unicode(lu.point)) {
            if (!vu) {
                debut = i;
                vu = true;
            }
            // For " a b ", debut stays at 1 while fin moves from 2 to 4, so the inner space is
            // kept.
            fin = i + lu.longueur;
        }
        i += lu.longueur;
    }
    return vu ? texte.substr(debut, fin - debut) : std::string_view{};
}

} // namespace quillmoor

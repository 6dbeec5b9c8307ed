/*
 * Turns a module name and a text into one bounded, escaped line, then sends it to standard error
 * and the journal, or to the journal alone. Both routes build the line with the same function, so
 * the escaping and the cut are identical wherever it is read.
 */
#include "commun/diagnostic.hpp"

#include "commun/journal.hpp"
#include "commun/systeme.hpp"
#include "commun/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillmoor {
namespace {

constexpr std::string_view remplacement = "\xEF\xBF\xBD";
constexpr std::string_view marque_de_coupe = "\xE2\x80\xA6 [coupe]";

// What a terminal or a log reader could take for a line break or a command,
// or what reorders the characters shown after it.
bool a_echapper(char32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

std::string echappement(char32_t point)
{
    switch (point) {
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\t': return "\\t";
    default: break;
    }
    return point < 0x80 ? fmt::format("\\x{:02x}", static_cast<unsigned>(point))
                        : fmt::format("\\u{:04x}", static_cast<unsigned>(point));
}

// `texte` made safe, `limite` bytes at most before the cut marker.
void ajouter_sans_danger(std::string& ligne, std::string_view texte, std::size_t limite)
{
    // Counts only what this call adds, so the module and the text each have their own limit within
    // the same line.
    std::size_t ecrits = 0;
    for (std::size_t i = 0; i < texte.size();) {
        const auto lu = lire_un_caractere(texte, i);
        std::string morceau;
        if (!lu.valide) {
            morceau = remplacement;
        } else if (a_echapper(lu.point)) {
            morceau = echappement(lu.point);
        } else {
            morceau = texte.substr(i, lu.longueur);
        }
        // Tested on the whole piece before anything is added: with 1999 bytes written and a limit
        // of 2000, a two-byte "é" is left out and the marker follows, while a plain letter still
        // fits.
        if (ecrits + morceau.size() > limite) {
            ligne += marque_de_coupe;
            return;
        }
        ligne += morceau;
        ecrits += morceau.size();
        // Advances by the bytes read, not by the size of the piece, as an escape or a replacement
        // is often longer than its source.
        i += lu.longueur;
    }
}

} // namespace

std::string ligne_de_diagnostic(std::string_view module, std::string_view texte)
{
    std::string ligne;
    // The 16 spare bytes cover the brackets, space and line break (4) and one cut marker (11);
    // escapes may still make the string grow.
    ligne.reserve(module.size() + std::min(texte.size(), longueur_maximale_d_un_diagnostic) + 16);
    ligne += '[';
    ajouter_sans_danger(ligne, module, longueur_maximale_d_un_diagnostic);
    ligne += "] ";
    ajouter_sans_danger(ligne, texte, longueur_maximale_d_un_diagnostic);
    ligne += '\n';
    return ligne;
}

void diagnostic(std::string_view module, std::string_view texte)
{
    const auto ligne = ligne_de_diagnostic(module, texte);
    systeme::ecrire_sur_l_erreur_standard(ligne);
    if (auto journal = journal_du_processus()) {
        journal->ecrire(ligne);
    }
}

void diagnostic_au_journal(std::string_view module, std::string_view texte)
{
    if (auto journal = journal_du_processus()) {
        journal->ecrire(ligne_de_diagnostic(module, texte));
    }
}

} // namespace quillmoor

// Text cut to the size of a field of the system's structures (tooltips, balloons).
#include "plateforme/windows/champ_de_texte.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor {
namespace {

using plateforme::systeme::en_utf16_au_plus;

TEST(ChampDeTexte, CoupeEntreDeuxCaracteres)
{
    const std::string visage = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
    struct Cas {
        std::string texte;
        std::size_t unites;
        Resultat<std::wstring> attendu;
    };
    const Cas cas[] = {
        {"", 10, std::wstring()},
        {"abc", 10, L"abc"},
        {std::string(10, 'a'), 10, std::wstring(10, L'a')},
        {std::string(11, 'a'), 10, std::wstring(9, L'a') + L"\u2026"},
        // The pair would end at the tenth unit, but the ellipsis needs that one.
        {std::string(8, 'a') + visage + "b", 10, std::wstring(8, L'a') + L"\u2026"},
        {std::string(8, 'a') + visage, 10, std::wstring(8, L'a') + L"\U0001F600"},
        {"abc", 0, std::wstring()},
        // Three bytes for one unit: the field is filled, not a third of it.
        {[] {
             std::string s;
             for (int i = 0; i < 20; ++i) {
                 s += "\xE2\x82\xAC"; // €
             }
             return s;
         }(),
         10, std::wstring(9, L'\u20AC') + L"\u2026"},
        // Invalid UTF-8 where it would show is refused...
        {"ab\xFF", 10, Echec("texte invalide : pas de l'UTF-8")},
        {std::string(5, 'a') + "\xC3\x28", 10, Echec("texte invalide : pas de l'UTF-8")},
        // ...far past it, it is never read.
        {std::string(1000, 'a') + "\xFF", 10, std::wstring(9, L'a') + L"\u2026"},
        {std::string(1 << 24, 'x'), 127, std::wstring(126, L'x') + L"\u2026"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(en_utf16_au_plus(c.texte, c.unites), c.attendu)
            << c.texte.substr(0, 40) << " (" << c.texte.size() << " octets) en " << c.unites << " unites";
    }
}

} // namespace
} // namespace quillmoor

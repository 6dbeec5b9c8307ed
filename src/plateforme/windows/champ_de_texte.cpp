#include "plateforme/windows/champ_de_texte.hpp"

#include "plateforme/windows/texte_windows.hpp"

#include <algorithm>

namespace quillmoor::plateforme::systeme {

Resultat<std::wstring> en_utf16_au_plus(std::string_view texte, std::size_t unites)
{
    // A UTF-16 unit takes at most three bytes of UTF-8: that many for one unit
    // more than the field holds tell whether the text goes on.
    std::size_t lus = std::min(texte.size(), 3 * (unites + 1));
    // A cut inside a character backs off to its first byte.
    for (int recul = 0;
         recul < 3 && lus < texte.size() && lus > 0 && (static_cast<unsigned char>(texte[lus]) & 0xC0U) == 0x80U;
         ++recul) {
        --lus;
    }
    auto large = en_utf16(texte.substr(0, lus));
    if (!large) {
        return large;
    }
    if (large->size() <= unites && lus == texte.size()) {
        return large;
    }
    if (unites == 0) {
        return std::wstring();
    }
    std::size_t garde = std::min(large->size(), unites - 1);
    // Never half of a surrogate pair.
    if (garde > 0 && (*large)[garde - 1] >= 0xD800 && (*large)[garde - 1] <= 0xDBFF) {
        --garde;
    }
    large->resize(garde);
    large->push_back(L'\u2026');
    return large;
}

} // namespace quillmoor::plateforme::systeme

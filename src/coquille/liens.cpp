#include "coquille/liens.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quillmoor {
namespace {

// Next code point of a UTF-8 text, or nothing when the bytes are not UTF-8.
std::optional<char32_t> lire_un_caractere(std::string_view texte, size_t& i)
{
    const auto c0 = static_cast<unsigned char>(texte[i]);
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    int suite = 0;
    char32_t cp = 0;
    if ((c0 & 0xE0U) == 0xC0U) {
        suite = 1;
        cp = c0 & 0x1FU;
    } else if ((c0 & 0xF0U) == 0xE0U) {
        suite = 2;
        cp = c0 & 0x0FU;
    } else if ((c0 & 0xF8U) == 0xF0U) {
        suite = 3;
        cp = c0 & 0x07U;
    } else {
        return std::nullopt;
    }
    if (i + static_cast<size_t>(suite) >= texte.size()) {
        return std::nullopt;
    }
    for (int k = 1; k <= suite; ++k) {
        const auto c = static_cast<unsigned char>(texte[i + k]);
        if ((c & 0xC0U) != 0x80U) {
            return std::nullopt;
        }
        cp = (cp << 6U) | (c & 0x3FU);
    }
    constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[suite] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    i += static_cast<size_t>(suite) + 1;
    return cp;
}

// White space as regular expressions understand "\s".
bool est_un_blanc(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

bool sans_blanc(std::string_view texte)
{
    size_t i = 0;
    while (i < texte.size()) {
        const auto c = lire_un_caractere(texte, i);
        if (!c || est_un_blanc(*c)) {
            return false;
        }
    }
    return true;
}

bool etiquette_simple(std::string_view etiquette)
{
    return !etiquette.empty() && std::ranges::all_of(etiquette, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool hote_autorise(const Configuration& configuration, std::string_view hote)
{
    const std::string_view domaine = configuration.domaine;
    if (hote == domaine) {
        return true;
    }
    if (hote.size() > domaine.size() + 1 && hote.ends_with(domaine) && hote[hote.size() - domaine.size() - 1] == '.') {
        // "www." is one case of the single-label rule.
        return etiquette_simple(hote.substr(0, hote.size() - domaine.size() - 1));
    }
    return std::ranges::find(configuration.hotes_externes, hote) != configuration.hotes_externes.end();
}

} // namespace

bool lien_autorise(const Configuration& configuration, std::string_view url)
{
    constexpr std::string_view schema = "https://";
    if (!url.starts_with(schema)) {
        return false;
    }
    const std::string_view reste = url.substr(schema.size());
    const auto barre = reste.find('/');
    const std::string_view hote = reste.substr(0, barre);
    if (!hote_autorise(configuration, hote)) {
        return false;
    }
    if (barre == std::string_view::npos) {
        return true;
    }
    return sans_blanc(reste.substr(barre + 1));
}

bool requete_dans_le_perimetre(const Configuration& configuration, std::string_view url)
{
    if (!url.starts_with(configuration.origine) || url.size() <= configuration.origine.size() ||
        url[configuration.origine.size()] != '/') {
        return false;
    }
    // Control characters, spaces and backslashes could make the HTTP layer read
    // another host or another request out of the same text.
    return std::ranges::none_of(url, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '\\';
    });
}

} // namespace quillmoor

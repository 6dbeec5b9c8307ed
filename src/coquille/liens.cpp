#include "coquille/liens.hpp"

#include "commun/texte.hpp"
#include "commun/utf8.hpp"

#include <algorithm>

namespace quillmoor::coquille {
namespace {

bool sans_blanc(std::string_view texte)
{
    size_t i = 0;
    while (i < texte.size()) {
        const auto c = lire_un_caractere(texte, i);
        if (!c.valide || est_un_blanc_de_regex(c.point)) {
            return false;
        }
        i += c.longueur;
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
    // A local service (test and demo builds) has a port in its origin, or is
    // plain http (a test build's override): its own pages are links like any
    // other page of the service.
    const std::string_view origine = configuration.origine;
    const bool origine_locale = !origine.empty() && (!origine.starts_with(schema) ||
                                                     origine.find(':', schema.size()) != std::string_view::npos);
    if (origine_locale && url.starts_with(origine)) {
        const std::string_view suite = url.substr(origine.size());
        if (suite.empty()) {
            return true;
        }
        if (suite.front() == '/') {
            return sans_blanc(suite.substr(1));
        }
    }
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

} // namespace quillmoor::coquille

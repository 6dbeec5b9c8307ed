/*
 * Decides from a header's name and value alone whether a page's request may carry it. The name is
 * compared with the whole names first, then with the prefixes; the value is read only for a method
 * override. No state is kept between calls.
 */
#include "coquille/entetes_de_la_page.hpp"

#include "plateforme/requete_http.hpp"

#include <algorithm>
#include <array>

namespace quillmoor::coquille {
namespace {

using plateforme::http::egal_sans_casse;
using plateforme::http::sans_blancs;

constexpr std::array<std::string_view, 21> interdits{
    "Accept-Charset",
    "Accept-Encoding",
    "Access-Control-Request-Headers",
    "Access-Control-Request-Method",
    "Connection",
    "Content-Length",
    "Cookie",
    "Cookie2",
    "Date",
    "DNT",
    "Expect",
    "Host",
    "Keep-Alive",
    "Origin",
    "Referer",
    "Set-Cookie",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "Via",
};

// The dash belongs to the prefix: "Sec-Fetch-Mode" matches, "Secret" does not.
constexpr std::array<std::string_view, 2> prefixes{"Proxy-", "Sec-"};

constexpr std::array<std::string_view, 3> surcharges{"X-HTTP-Method", "X-HTTP-Method-Override", "X-Method-Override"};

bool commence_par(std::string_view nom, std::string_view prefixe)
{
    return nom.size() >= prefixe.size() && egal_sans_casse(nom.substr(0, prefixe.size()), prefixe);
}

// Any of the comma-separated methods is one no request may take.
bool methode_interdite_dans(std::string_view valeur)
{
    while (true) {
        const auto virgule = valeur.find(',');
        // Without a comma, virgule is npos and substr takes all that is left, so a single method
        // is a list of one.
        const std::string_view methode = sans_blancs(valeur.substr(0, virgule));
        for (const std::string_view m : {"CONNECT", "TRACE", "TRACK"}) {
            if (egal_sans_casse(methode, m)) {
                return true;
            }
        }
        // Must come before the removal below: npos + 1 wraps to 0, nothing would be removed and
        // the loop would never end.
        if (virgule == std::string_view::npos) {
            return false;
        }
        valeur.remove_prefix(virgule + 1);
    }
}

} // namespace

bool entete_interdit_a_la_page(std::string_view nom, std::string_view valeur)
{
    const auto meme_nom = [nom](std::string_view n) { return egal_sans_casse(nom, n); };
    if (std::ranges::any_of(interdits, meme_nom)) {
        return true;
    }
    if (std::ranges::any_of(prefixes, [nom](std::string_view p) { return commence_par(nom, p); })) {
        return true;
    }
    // "X-HTTP-Method: PATCH" passes, while "PATCH, trace" is refused on the second turn of the
    // loop.
    return std::ranges::any_of(surcharges, meme_nom) && methode_interdite_dans(valeur);
}

} // namespace quillmoor::coquille

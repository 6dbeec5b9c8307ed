#include "bureau/liens_profonds.hpp"

#include "commun/diagnostic.hpp"
#include "commun/utf8.hpp"
#include "plateforme/coquille.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillmoor::bureau {
namespace {

char minuscule(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lettre(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool schema_valide(std::string_view s)
{
    return !s.empty() && lettre(s.front()) && std::ranges::all_of(s, [](char c) {
        return lettre(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

bool meme_schema(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, {}, minuscule, minuscule);
}

// A link goes to the page as it came; it must not carry anything a URL parser
// would silently drop or rewrite (white space, control characters, broken UTF-8).
bool texte_d_url_propre(std::string_view url)
{
    return est_de_l_utf8(url) && std::ranges::none_of(url, [](char c) {
               const auto o = static_cast<unsigned char>(c);
               return o <= 0x20 || o == 0x7F;
           });
}

} // namespace

std::optional<std::string> lien_de_la_ligne(const std::vector<std::string>& arguments,
                                            std::span<const std::string> schemas)
{
    if (arguments.size() != 2) {
        return std::nullopt;
    }
    const std::string& url = arguments[1];
    const auto deux_points = url.find(':');
    if (deux_points == std::string::npos || !texte_d_url_propre(url)) {
        return std::nullopt;
    }
    const std::string_view schema = std::string_view(url).substr(0, deux_points);
    if (!schema_valide(schema) ||
        std::ranges::none_of(schemas, [&](const std::string& s) { return meme_schema(s, schema); })) {
        return std::nullopt;
    }
    return url;
}

std::optional<std::string> LiensProfonds::recevoir(const std::vector<std::string>& arguments)
{
    auto lien = lien_de_la_ligne(arguments, schemas_);
    if (lien) {
        std::scoped_lock v(verrou_);
        actuels_ = {*lien};
    }
    return lien;
}

std::vector<std::string> LiensProfonds::actuels() const
{
    std::scoped_lock v(verrou_);
    return actuels_;
}

void au_deuxieme_lancement(LiensProfonds& liens, plateforme::Vues& vues, plateforme::Fenetres& fenetres,
                           const std::vector<std::string>& arguments)
{
    if (auto lien = liens.recevoir(arguments)) {
        // The query carries a sign-in code: it stays out of the journal.
        diagnostic_au_journal("liens", fmt::format("deuxieme lancement : lien {} transmis a la page",
                                                   std::string_view(*lien).substr(0, lien->find_first_of("?#"))));
        // A page not loaded yet asks for the current links when it installs its listener.
        (void)vues.emettre("main", evenement_des_liens, nlohmann::json::array({*lien}).dump());
    } else {
        diagnostic_au_journal("liens", "deuxieme lancement sans lien");
    }
    montrer_la_principale(fenetres);
}

} // namespace quillmoor::bureau

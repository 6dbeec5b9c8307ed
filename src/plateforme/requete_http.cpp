/*
 * Checks outgoing request parts, parses response head lines and resolves redirections for the back
 * ends, using text alone: nothing here opens a connection or keeps state between calls. Head lines
 * go one at a time, in arrival order, into a response the caller owns, and header folding and
 * repeated heads rely on that order. Redirection goes through the scheme reader, the authority
 * finder and the dot-segment remover, and the origin comparison uses that same authority finder.
 * Case folding is ASCII and done by hand, so the locale has no influence.
 */
#include "plateforme/requete_http.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quillmoor::plateforme::http {
namespace {

// ASCII only: header names and schemes are ASCII, whatever the locale.
char minuscule(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// RFC 9110 token characters: anything else would let a name smuggle a line.
bool nom_d_entete_valide(std::string_view nom)
{
    // Space and ':' are absent from this set, so "X Y" or "X:" is refused as a name.
    constexpr std::string_view ponctuation = "!#$%&'*+-.^_`|~";
    // The empty name needs its own test: all_of is true on an empty range.
    return !nom.empty() && std::ranges::all_of(nom, [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               ponctuation.find(c) != std::string_view::npos;
    });
}

bool valeur_d_entete_valide(std::string_view valeur)
{
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
    // stop before it and NUL would pass.
    return valeur.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

} // namespace

bool egal_sans_casse(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return minuscule(x) == minuscule(y); });
}

// The result is a view into `texte`, so it lives no longer than the caller's characters. Text made
// only of blanks gives an empty view.
std::string_view sans_blancs(std::string_view texte)
{
    const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!texte.empty() && blanc(texte.front())) {
        texte.remove_prefix(1);
    }
    while (!texte.empty() && blanc(texte.back())) {
        texte.remove_suffix(1);
    }
    return texte;
}

Resultat<std::string> methode_normalisee(std::string_view methode)
{
    std::string majuscules(methode);
    std::ranges::transform(majuscules, majuscules.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    constexpr std::array<std::string_view, 7> connues{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
    if (std::ranges::find(connues, majuscules) == connues.end()) {
        // The message quotes the method as the caller wrote it, not the upper-case copy.
        return Echec{fmt::format("methode non prise en charge : {}", methode)};
    }
    return majuscules;
}

bool methode_avec_corps(std::string_view methode)
{
    // The comparison is exact, so "post" answers false here: pass the result of
    // `methode_normalisee`.
    return methode == "POST" || methode == "PUT" || methode == "PATCH";
}

Resultat<void> verifier_les_entetes(const Entetes& entetes)
{
    for (const auto& [nom, valeur] : entetes) {
        if (!nom_d_entete_valide(nom) || !valeur_d_entete_valide(valeur)) {
            return Echec{fmt::format("entete invalide : {}", nom)};
        }
    }
    return {};
}

bool adresse_en_clair(std::string_view url)
{
    return url.size() >= 7 && egal_sans_casse(url.substr(0, 7), "http://");
}

std::string_view raison_de_la_ligne_de_statut(std::string_view ligne)
{
    const auto apres_version = ligne.find(' ');
    if (apres_version == std::string_view::npos) {
        return {};
    }
    // In "HTTP/1.1 404 Not Found" the first space is at 8 and this one at 12, so the phrase starts
    // at 13. Later spaces belong to the phrase.
    const auto apres_code = ligne.find(' ', apres_version + 1);
    return apres_code == std::string_view::npos ? std::string_view{} : sans_blancs(ligne.substr(apres_code + 1));
}

void lire_une_ligne_d_entete(std::string_view brute, ReponseHttp& reponse)
{
    const std::string_view ligne = sans_blancs(brute);
    auto& entetes = reponse.entetes;
    // This test comes first because `brute.front()` below needs at least one character.
    if (ligne.empty()) {
        return;
    }
    if (ligne.starts_with("HTTP/")) {
        // Headers gathered from an earlier head go away here, so a redirection's Location or
        // cookies don't mix with the final answer's.
        entetes.clear();
        reponse.raison = std::string(raison_de_la_ligne_de_statut(ligne));
    } else if ((brute.front() == ' ' || brute.front() == '\t') && !entetes.empty()) {
        entetes.back().second += ' ';
        entetes.back().second += ligne;
    } else if (const auto deux_points = ligne.find(':'); deux_points != std::string_view::npos) {
        entetes.emplace_back(std::string(sans_blancs(ligne.substr(0, deux_points))),
                             std::string(sans_blancs(ligne.substr(deux_points + 1))));
    }
}

std::string schema_de(std::string_view url, bool dans_une_redirection)
{
    const auto lettre = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    // The first character must be a letter; digits, '+', '-' and '.' count only after it. For
    // "hote:8443/chemin" the scan stops at 4 on ':', and as "://" doesn't follow, there is no
    // scheme unless the text is a Location.
    while (i < url.size() &&
           (lettre(url[i]) || (i > 0 && (chiffre(url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.')))) {
        ++i;
    }
    const bool deux_points = i > 0 && i < url.size() && url[i] == ':';
    if (!deux_points || (!dans_une_redirection && !url.substr(i).starts_with("://"))) {
        return {};
    }
    std::string schema(url.substr(0, i));
    std::ranges::transform(schema, schema.begin(), minuscule);
    return schema;
}

namespace {

// Where the authority of an absolute address ends: its path, query or fragment starts.
size_t fin_de_l_autorite(std::string_view url)
{
    const auto debut = url.find("://");
    const size_t apres = debut == std::string_view::npos ? 0 : debut + 3;
    const auto fin = url.find_first_of("/?#", apres);
    return fin == std::string_view::npos ? url.size() : fin;
}

std::string_view sans_fragment(std::string_view url)
{
    return url.substr(0, std::min(url.find('#'), url.size()));
}

// RFC 3986's "remove_dot_segments" on a path (its query left as it is): servers
// take "/a/../b" literally.
std::string sans_points(std::string_view chemin_et_requete)
{
    const auto fin_du_chemin = std::min(chemin_et_requete.find('?'), chemin_et_requete.size());
    std::string_view entree = chemin_et_requete.substr(0, fin_du_chemin);
    std::string sortie;
    // Each turn shortens `entree`, which ends the loop. "/a/../b" first moves "/a" to the output,
    // then "/../b" becomes "/b" and erases "/a", leaving "/b".
    while (!entree.empty()) {
        if (entree.starts_with("../") || entree.starts_with("./")) {
            entree.remove_prefix(entree.find('/') + 1);
        } else if (entree.starts_with("/./") || entree == "/.") {
            entree = entree == "/." ? "/" : entree.substr(2);
            if (entree != "/") {
                continue;
            }
            // A final "/." or "/./" still names a folder, so its slash is kept.
            sortie += '/';
            entree = {};
        } else if (entree.starts_with("/../") || entree == "/..") {
            const bool dernier = entree == "/..";
            entree = dernier ? std::string_view{} : entree.substr(3);
            // Drops the last segment with its slash. When the output holds no slash, `rfind` gives
            // npos, and the min turns the erase into a no-op instead of an out_of_range exception:
            // ".." can't climb above the root.
            sortie.erase(std::min(sortie.rfind('/'), sortie.size()));
            if (dernier) {
                sortie += '/';
            }
        } else if (entree == "." || entree == "..") {
            entree = {};
        } else {
            // Searching from 1 leaves the leading '/' with its segment; from 0 the segment would
            // be empty and the loop would never advance.
            const auto suivant = entree.find('/', 1);
            const auto segment = entree.substr(0, suivant);
            sortie += segment;
            entree.remove_prefix(segment.size());
        }
    }
    sortie += chemin_et_requete.substr(fin_du_chemin);
    return sortie;
}

} // namespace

std::string adresse_de_la_redirection(std::string_view base, std::string_view location)
{
    location = sans_fragment(sans_blancs(location));
    base = sans_fragment(base);
    // An absolute Location is returned as it stands apart from its blanks and fragment, with its
    // dot segments untouched.
    if (!schema_de(location, true).empty()) {
        return std::string(location);
    }
    const size_t autorite = fin_de_l_autorite(base);
    const std::string_view origine = base.substr(0, autorite);
    if (location.starts_with("//")) {
        return fmt::format("{}:{}", base.substr(0, base.find(':')), location);
    }
    if (location.starts_with('/')) {
        return fmt::format("{}{}", origine, sans_points(location));
    }
    // Without a query, `find` gives npos and the count stays huge; `substr` clamps it to the end
    // of the address.
    const std::string_view chemin = base.substr(autorite, base.find('?', autorite) - autorite);
    if (location.empty() || location.starts_with('?')) {
        return fmt::format("{}{}{}", origine, chemin.empty() ? "/" : chemin, location);
    }
    const auto barre = chemin.rfind('/');
    // The folder keeps its final slash: "c" against "/a/b" is joined as "/a/c".
    const std::string_view dossier = barre == std::string_view::npos ? "/" : chemin.substr(0, barre + 1);
    return fmt::format("{}{}", origine, sans_points(fmt::format("{}{}", dossier, location)));
}

bool meme_origine(std::string_view a, std::string_view b)
{
    return egal_sans_casse(a.substr(0, fin_de_l_autorite(a)), b.substr(0, fin_de_l_autorite(b)));
}

bool corps_encode(const ReponseHttp& tete)
{
    return std::ranges::any_of(tete.entetes, [](const auto& entete) {
        // An empty value counts as no encoding, while a list such as "identity, gzip" counts as
        // encoded.
        const std::string_view valeur = sans_blancs(entete.second);
        return egal_sans_casse(entete.first, "Content-Encoding") && !valeur.empty() &&
               !egal_sans_casse(valeur, "identity");
    });
}

std::string agent_utilisateur(std::string_view version, std::string_view plateforme)
{
    return fmt::format("Quillmoor/{} ({})", version, plateforme);
}

// HTTP/2 and HTTP/3 have no reason phrase on the wire, and an HTTP/1.1 server
// may leave it out.
std::string_view phrase_standard(long statut)
{
    switch (statut) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // Codes without a case, such as 306, 418 or a server's own, give an empty view.
    default: return {};
    }
}

} // namespace quillmoor::plateforme::http

/*
 * Repairs the page's UTF-8, then makes one forward pass over two copies of equal length: an
 * ASCII-lowercased one, where tags, names and attributes are looked for, and the repaired one,
 * from which the output is copied. A position found in the first serves as an index into the
 * second, so case never matters in the search and is never lost in the output. For a raw-text
 * element the pass finds the end of its opening tag, reads the attributes, adds a nonce
 * placeholder if one is due and copies the content whole, hashing it when it is a script.
 */
#include "interface/reecriture_html.hpp"

#include "commun/texte.hpp"
#include "commun/utf8.hpp"
#include "interface/empreinte.hpp"
#include "interface/source_de_contenu.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace quillmoor::interface {
namespace {

constexpr auto npos = std::string_view::npos;

bool lettre_ou_chiffre(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Length of the Unicode white space at `i` (the text is valid UTF-8), 0 if none.
std::size_t blanc_unicode_en(std::string_view s, std::size_t i)
{
    const auto lu = lire_un_caractere(s, i);
    return lu.valide && est_un_blanc_unicode(lu.point) ? lu.longueur : 0;
}

// Changes only the bytes A to Z, one for one, so offsets in the copy hold in the source. The bytes
// of multi-byte UTF-8 characters lie outside that range and stay as they are.
std::string minuscules_ascii(std::string_view s)
{
    std::string l(s);
    std::ranges::transform(l, l.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return l;
}

// The ">" that ends an opening tag, skipping quoted attribute values.
std::size_t fin_de_la_balise(std::string_view l, std::size_t depuis)
{
    // True from an "=" to the next character that is not a blank: only there does a quote open a
    // value. In a="x>y"> the first ">" is skipped and the second returned, while a quote inside a
    // name is an ordinary character.
    bool apres_egal = false;
    for (std::size_t i = depuis; i < l.size(); ++i) {
        const char c = l[i];
        if (c == '>') {
            return i;
        }
        if (c == '=') {
            apres_egal = true;
        } else if ((c == '"' || c == '\'') && apres_egal) {
            const auto fermante = l.find(c, i + 1);
            // A value that is never closed leaves the tag without an end; the caller then copies
            // the rest of the page as it is.
            if (fermante == npos) {
                return npos;
            }
            i = fermante;
            apres_egal = false;
        } else if (!est_un_blanc_html(c)) {
            apres_egal = false;
        }
    }
    return npos;
}

struct Attribut {
    std::string_view nom;
    std::string_view valeur;
};

// The views point into `s`, which must outlive the result. Duplicates are kept in order, so a
// search by name finds the first. The caller passes lowercased text, hence values are in lower
// case too.
std::vector<Attribut> lire_les_attributs(std::string_view s)
{
    std::vector<Attribut> attributs;
    std::size_t i = 0;
    const auto sauter_les_blancs_unicode = [&] {
        while (i < s.size()) {
            const auto n = blanc_unicode_en(s, i);
            if (n == 0) {
                return;
            }
            i += n;
        }
    };
    while (i < s.size()) {
        if (est_un_blanc_html(s[i]) || s[i] == '/') {
            ++i;
            continue;
        }
        const auto debut = i;
        while (i < s.size() && !est_un_blanc_html(s[i]) && s[i] != '/' && s[i] != '=') {
            ++i;
        }
        const auto nom = s.substr(debut, i - debut);
        sauter_les_blancs_unicode();
        if (nom.empty()) {
            // A lone "=": no name to give it to.
            if (i < s.size() && s[i] == '=') {
                // Without this step the loop would stay on the same character for ever.
                ++i;
            }
            continue;
        }
        std::string_view valeur;
        if (i < s.size() && s[i] == '=') {
            ++i;
            sauter_les_blancs_unicode();
            if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
                // For src="a" the opening quote is at 4 and the closing one at 6: the value is the
                // 1 character at 5, and reading resumes at 7. With no closing quote the value
                // takes all the remaining text.
                const auto fermante = s.find(s[i], i + 1);
                const auto fin = fermante == npos ? s.size() : fermante;
                valeur = s.substr(i + 1, fin - i - 1);
                i = fermante == npos ? s.size() : fermante + 1;
            } else {
                const auto d = i;
                // Only a blank ends an unquoted value, so the slashes of src=/a/b.js belong to it.
                while (i < s.size() && !est_un_blanc_html(s[i])) {
                    ++i;
                }
                valeur = s.substr(d, i - d);
            }
        }
        // An attribute without "=" is kept with an empty value, so a bare "nonce" still counts as
        // present.
        attributs.push_back({nom, valeur});
    }
    return attributs;
}

std::optional<std::string_view> placeholder_pour(std::string_view nom, const std::vector<Attribut>& attributs)
{
    if (nom == "style") {
        return marque_nonce_style;
    }
    if (nom == "script") {
        const auto src = std::ranges::find(attributs, std::string_view("src"), &Attribut::nom);
        // Only scripts fetched from elsewhere need the nonce; bundle files are hashed.
        if (src != attributs.end() && src->valeur.size() >= 4 && src->valeur.starts_with("http")) {
            return marque_nonce_script;
        }
    }
    return std::nullopt;
}

} // namespace

PageReecrite reecrire_la_page(std::string_view octets)
{
    // Title and textarea never get a nonce; they are listed so that a "<script" or a "<!--" in
    // their text is copied as content instead of being scanned as a tag or a comment.
    static constexpr std::array<std::string_view, 4> textes_bruts = {"script", "style", "title", "textarea"};

    // Offsets below count bytes of this text, not of `octets`: a replacement character takes three
    // bytes, so lengths may differ.
    const std::string t = utf8_avec_remplacement(octets);
    const std::string l = minuscules_ascii(t);
    const std::string_view T(t);
    const std::string_view L(l);
    PageReecrite page;
    page.texte.reserve(t.size());
    std::size_t p = 0;
    // At the start of each turn, everything before `p` has been written and nothing after it. Each
    // branch must write exactly up to the new `p`, or text would be lost or doubled.
    for (;;) {
        const auto x = L.find('<', p);
        if (x == npos) {
            page.texte.append(T.substr(p));
            break;
        }
        page.texte.append(T.substr(p, x - p));
        if (L.substr(x).starts_with("<!--")) {
            const auto fin_commentaire = L.find("-->", x + 4);
            // A comment that is never closed runs to the end of the page.
            const auto fin = fin_commentaire == npos ? L.size() : fin_commentaire + 3;
            page.texte.append(T.substr(x, fin - x));
            p = fin;
            continue;
        }
        auto fin_nom = x + 1;
        while (fin_nom < L.size() && lettre_ou_chiffre(L[fin_nom])) {
            ++fin_nom;
        }
        const auto nom = L.substr(x + 1, fin_nom - x - 1);
        // A closing tag arrives here with an empty name, since "/" ends it at once. Only the "<"
        // is written and the scan resumes just behind it.
        if (std::ranges::find(textes_bruts, nom) == textes_bruts.end()) {
            page.texte += '<';
            p = x + 1;
            continue;
        }
        const auto chevron = fin_de_la_balise(L, fin_nom);
        if (chevron == npos) {
            page.texte.append(T.substr(x));
            break;
        }
        const auto attributs = lire_les_attributs(L.substr(fin_nom, chevron - fin_nom));
        const auto debut_contenu = chevron + 1;
        // Searched in the lowercased copy, so a closing tag in capitals is found too. Without one,
        // the content runs to the end of the page.
        const auto fermeture = L.find("</" + std::string(nom), debut_contenu);
        const auto fin_contenu = fermeture == npos ? L.size() : fermeture;

        const auto placeholder = placeholder_pour(nom, attributs);
        const bool deja_un_nonce =
            std::ranges::find(attributs, std::string_view("nonce"), &Attribut::nom) != attributs.end();
        if (placeholder && !deja_un_nonce) {
            // The attribute goes right behind the name, which keeps its case: STYLE media="print"
            // becomes STYLE nonce="_QUILLMOOR_CSS_NONCE_" media="print".
            page.texte.append(T.substr(x, fin_nom - x));
            page.texte.append(" nonce=\"");
            page.texte.append(*placeholder);
            page.texte.append("\"");
            page.texte.append(T.substr(fin_nom, debut_contenu - fin_nom));
        } else {
            page.texte.append(T.substr(x, debut_contenu - x));
        }
        const auto contenu = T.substr(debut_contenu, fin_contenu - debut_contenu);
        // The hash must cover the very bytes appended below, in their original case: the browser
        // hashes what it receives, and a changed byte would block the script.
        if (nom == "script" && !contenu.empty()) {
            page.empreintes.push_back(source_d_empreinte(contenu));
        }
        page.texte.append(contenu);
        // The closing tag itself is left to the next turn, which copies it as ordinary text.
        p = fin_contenu;
    }
    return page;
}

} // namespace quillmoor::interface

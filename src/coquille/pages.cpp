/*
 * Answers page requests from a bundle held in memory: the path becomes a key, the key gives the
 * content, and the response leaves with a type and a security policy. HTML gets its nonces written
 * into a copy, so the bundle keeps its markers for the next request.
 */
#include "coquille/pages.hpp"

#include "commun/aleatoire.hpp"
#include "coquille/politique.hpp"

#include <array>
#include <utility>

namespace quillmoor::coquille {
namespace {

// Gives -1 for anything but a hexadecimal digit; the decoder tests for it before computing a byte.
int valeur_hexa(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A malformed sequence is copied
// as it stands.
std::string decoder_les_pourcents(std::string_view chemin)
{
    std::string sortie;
    sortie.reserve(chemin.size());
    for (size_t i = 0; i < chemin.size(); ++i) {
        // Both digits must exist: a "%4" at the very end is kept as text.
        if (chemin[i] == '%' && i + 2 < chemin.size()) {
            const int h = valeur_hexa(chemin[i + 1]);
            const int l = valeur_hexa(chemin[i + 2]);
            if (h >= 0 && l >= 0) {
                // "%41" gives 4 * 16 + 1 = 65, the letter A.
                sortie += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        sortie += chemin[i];
    }
    return sortie;
}

void remplacer_tout(std::string& texte, std::string_view motif, std::string_view par)
{
    // The search resumes after the inserted text, so a replacement containing `motif` is not
    // replaced again. `motif` must not be empty, or the loop would not end.
    for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + par.size())) {
        texte.replace(p, motif.size(), par);
    }
}

} // namespace

std::string cle_de_la_page(const interface::SourceDeContenu& source, std::string_view chemin)
{
    // Cut before decoding, so an encoded "%3F" stays part of the name: "a%20b.js?v=2" becomes "/a
    // b.js".
    const auto fin = chemin.find_first_of("?#");
    std::string cle = decoder_les_pourcents(chemin.substr(0, fin));
    if (cle.empty() || cle.front() != '/') {
        cle.insert(cle.begin(), '/');
    }
    // Any unknown path gets the index page, whatever kind of file was asked for.
    if (source.obtenir(cle) == nullptr) {
        return "/index.html";
    }
    return cle;
}

std::string type_mime_de(std::string_view cle)
{
    // The size must match the number of rows: a spare row would have an empty suffix, which
    // matches every key. The comparison is case-sensitive, so ".PNG" falls through to the generic
    // type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
        {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},      {".json", "application/json"}, {".map", "application/json"},
        {".svg", "image/svg+xml"}, {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},   {".gif", "image/gif"},         {".webp", "image/webp"},
        {".ico", "image/x-icon"},  {".woff", "font/woff"},        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},      {".txt", "text/plain"},        {".wasm", "application/wasm"},
        {".mp3", "audio/mpeg"},
    }};
    for (const auto& [suffixe, type] : types) {
        if (cle.ends_with(suffixe)) {
            return std::string(type);
        }
    }
    return "application/octet-stream";
}

std::optional<plateforme::PageServie> servir_la_page(const Configuration& configuration,
                                                     const interface::SourceDeContenu& source, std::string_view chemin)
{
    plateforme::PageServie page;
    page.cle = cle_de_la_page(source, chemin);
    page.corps = source.obtenir(page.cle);
    // Since unknown keys already fall back, this happens only when the bundle has no index page.
    if (page.corps == nullptr) {
        return std::nullopt;
    }
    page.type_mime = type_mime_de(page.cle);
    if (page.cle.ends_with(".html")) {
        page.type_mime += "; charset=utf-8";
        // A fresh pair of nonces for every response, so no page can reuse one.
        const std::string nonce_script = jeton_aleatoire(16);
        const std::string nonce_style = jeton_aleatoire(16);
        // Works on a copy, as `corps` points at the bundle's own text.
        std::string texte = *page.corps;
        remplacer_tout(texte, interface::marque_nonce_script, nonce_script);
        remplacer_tout(texte, interface::marque_nonce_style, nonce_style);
        page.corps_reecrit = std::move(texte);
        // The policy must name the same two nonces as the rewritten text, or the page's own inline
        // scripts and styles would not match it.
        page.politique =
            politique_de_securite(configuration, nonce_script, nonce_style, source.empreintes_pour_la_page(page.cle));
    } else {
        // Scripts, styles and plain text get the charset; JSON and images keep their bare type.
        if (page.type_mime.starts_with("text/")) {
            page.type_mime += "; charset=utf-8";
        }
        // An SVG image or any file opened as a document is a page too: without
        // a policy of its own, its scripts would run freely in our origin.
        // Nonces nobody knows, no hashes: no inline script of its runs.
        page.politique = politique_de_securite(configuration, jeton_aleatoire(16), jeton_aleatoire(16), {});
    }
    return page;
}

} // namespace quillmoor::coquille

/*
 * Builds the benchmark inputs in memory from one seeded generator, passed by reference through the
 * text and binary generators, so each draw shifts what the later ones produce. A table of
 * identifiers is drawn first and then reused by the JavaScript, CSS and HTML generators, the HTML
 * one nesting the other two. For a bundle, the contents go through a libarchive writer whose
 * callback appends the compressed bytes to a string, and the length of that string decides when to
 * stop adding rounds. A plain page skips the archive and is returned as text.
 */
#include "generateur.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quillmoor::mesures {
namespace {

// splitmix64: fixed seed, so every run measures the same bytes.
class Hasard {
public:
    explicit Hasard(std::uint64_t graine) : etat_(graine) {}
    std::uint64_t suivant()
    {
        // The state advances by a fixed step and only the copy z is mixed, so the sequence depends
        // on nothing but the seed and the number of draws. Unsigned overflow wraps by definition.
        std::uint64_t z = (etat_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }
    // Gives 0 to n - 1, so n must not be zero. Callers add their own minimum: 1 + sous(6) is 1 to
    // 6.
    std::size_t sous(std::size_t n) { return static_cast<std::size_t>(suivant() % n); }

private:
    std::uint64_t etat_;
};

constexpr std::array<std::string_view, 24> mots_cles = {
    "function", "return", "const", "let",   "if",    "else",    "for",    "while", "new",   "this", "typeof", "null",
    "true",     "false",  "await", "async", "class", "extends", "switch", "case",  "break", "void", "in",     "of"};
constexpr std::array<std::string_view, 20> ponctuation = {
    "(", ")", "{", "}", ";", ",", ".", "=", "=>", "===", "&&", "||", "?", ":", "[", "]", "+", "!", "<", ">"};

// Identifiers as a minifier leaves them: a few thousand short, mostly random names.
std::vector<std::string> noms(Hasard& h)
{
    std::vector<std::string> sortie;
    constexpr std::string_view lettres = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_$";
    for (int i = 0; i < 4000; ++i) {
        std::string nom;
        // The first 500 names get 1 or 2 characters, the other 3500 get 1 to 12. Duplicates are
        // kept.
        const auto longueur = 1 + h.sous(i < 500 ? 2 : 12);
        for (std::size_t j = 0; j < longueur; ++j) {
            nom += lettres[h.sous(lettres.size())];
        }
        sortie.push_back(std::move(nom));
    }
    return sortie;
}

std::string javascript(Hasard& h, const std::vector<std::string>& n, std::size_t taille)
{
    std::string s;
    // The loop stops once a token reaches the target. The longest token is a quoted pair of names,
    // 12 + 1 + 12 characters and two quotes, so with a newline the text ends at most 27 bytes over
    // and 64 spare bytes avoid a reallocation.
    s.reserve(taille + 64);
    while (s.size() < taille) {
        // Out of ten draws, on average two give a keyword, one a number, one a string, three
        // punctuation and three a name. No token holds a slash, so the text cannot close the
        // script element that page() wraps around it.
        switch (h.sous(10)) {
        case 0:
        case 1:
            s += mots_cles[h.sous(mots_cles.size())];
            s += ' ';
            break;
        case 2: s += fmt::format("{}", h.sous(100000)); break;
        case 3: s += fmt::format("\"{}-{}\"", n[h.sous(n.size())], n[h.sous(n.size())]); break;
        case 4:
        case 5:
        case 6: s += ponctuation[h.sous(ponctuation.size())]; break;
        default: s += n[h.sous(n.size())]; break;
        }
        if (h.sous(40) == 0) {
            s += '\n';
        }
    }
    return s;
}

std::string css(Hasard& h, const std::vector<std::string>& n, std::size_t taille)
{
    constexpr std::array<std::string_view, 10> proprietes = {"color",  "margin", "padding", "display", "gap",
                                                             "border", "width",  "height",  "opacity", "font-size"};
    std::string s;
    while (s.size() < taille) {
        s += fmt::format(".{}-{}{{", n[h.sous(n.size())], n[h.sous(n.size())]);
        // k is drawn once, in the initialiser, giving 1 to 6 declarations; a draw in the condition
        // would change the limit at each step.
        for (std::size_t i = 0, k = 1 + h.sous(6); i < k; ++i) {
            // The colour is padded to six hex digits: 255 becomes #0000ff.
            s += fmt::format("{}:{}px #{:06x};", proprietes[h.sous(proprietes.size())], h.sous(64), h.sous(0x1000000));
        }
        s += "}\n";
    }
    return s;
}

std::string page(Hasard& h, const std::vector<std::string>& n, std::size_t taille)
{
    std::string s = "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"UTF-8\" /><title>Quillmoor</title>\n"
                    "<script type=\"module\" crossorigin src=\"/assets/index.js\"></script>\n"
                    "<style>body{margin:0}</style></head><body>\n";
    // The head counts towards the target, but the last block is added whole and the closing tags
    // come on top, so the page ends somewhat over it.
    while (s.size() < taille) {
        switch (h.sous(6)) {
        case 0: s += "<script>" + javascript(h, n, 200 + h.sous(1500)) + "</script>\n"; break;
        case 1: s += "<style>" + css(h, n, 100 + h.sous(400)) + "</style>\n"; break;
        // An HTML parser sees no script here, so whoever rewrites the page has to recognise
        // comments to skip it.
        case 2: s += "<!-- " + n[h.sous(n.size())] + " <script>x</script> -->\n"; break;
        case 3:
            s += fmt::format("<script src=\"https://cdn.example.org/{}.js\"></script>\n", n[h.sous(n.size())]);
            break;
        default:
            s += fmt::format("<div class=\"{} {}\" data-x='{}'><p>Étape {} : {} &amp; {}</p></div>\n",
                             n[h.sous(n.size())], n[h.sous(n.size())], h.sous(1000), h.sous(1000), n[h.sous(n.size())],
                             n[h.sous(n.size())]);
        }
    }
    return s + "</body></html>\n";
}

std::string incompressible(Hasard& h, std::size_t taille)
{
    std::string s(taille, '\0');
    // Each draw fills 8 bytes, lowest byte first whatever the machine's byte order. A tail shorter
    // than 8 bytes stays zero: with 100,003 bytes, the last 3.
    for (std::size_t i = 0; i + 8 <= taille; i += 8) {
        const auto v = h.suivant();
        for (std::size_t j = 0; j < 8; ++j) {
            s[i + j] = static_cast<char>(v >> (8U * j));
        }
    }
    return s;
}

struct LibererEcriture {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Write callback for libarchive; returning the full length tells it that all the bytes were taken.
la_ssize_t ajouter(archive* /*a*/, void* sortie, const void* octets, size_t taille)
{
    static_cast<std::string*>(sortie)->append(static_cast<const char*>(octets), taille);
    return static_cast<la_ssize_t>(taille);
}

// Writes a gzip'd tar into the caller's string, which is held by address and so must outlive the
// writer. Call ecrire() for each entry, then fermer().
class Ecrivain {
public:
    explicit Ecrivain(std::string& sortie) : a_(archive_write_new())
    {
        archive_write_add_filter_gzip(a_.get());
        archive_write_set_format_pax_restricted(a_.get());
        // A last block of one byte means no padding: the output ends with the compressed stream
        // instead of being filled up to a whole block.
        archive_write_set_bytes_in_last_block(a_.get(), 1);
        if (archive_write_open(a_.get(), &sortie, nullptr, ajouter, nullptr) != ARCHIVE_OK) {
            throw std::runtime_error(archive_error_string(a_.get()));
        }
    }
    void ecrire(std::string_view nom, std::string_view contenu)
    {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(e.get(), std::string(nom).c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        // The tar header carries the size and precedes the data, so the size must be set before
        // the header is written.
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(contenu.size()));
        // A fixed time, since the current one would change the archive's bytes at each run.
        archive_entry_set_mtime(e.get(), 1'700'000'000, 0);
        if (archive_write_header(a_.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a_.get(), contenu.data(), contenu.size()) != static_cast<la_ssize_t>(contenu.size())) {
            throw std::runtime_error(archive_error_string(a_.get()));
        }
    }
    void fermer()
    {
        // Closing writes the end of the archive and flushes the compressor. Doing it here lets a
        // failure be thrown, which the deleter does not do.
        if (archive_write_close(a_.get()) != ARCHIVE_OK) {
            throw std::runtime_error(archive_error_string(a_.get()));
        }
    }

private:
    std::unique_ptr<archive, LibererEcriture> a_;
};

} // namespace

std::string paquet_de_mesure(std::size_t taille_visee, CompositionDuPaquet* composition)
{
    // The target is part of the seed, so bundles of two sizes differ from their first drawn name
    // on.
    Hasard h(0x5111ULL * taille_visee + 7);
    const auto n = noms(h);
    std::string sortie;
    // A round holds at most about 2.4 MB before compression, so 4 MiB of headroom covers the round
    // that crosses the target.
    sortie.reserve(taille_visee + (4U << 20U));
    CompositionDuPaquet c;
    {
        // The inner block releases the writer before the string it points to is returned.
        Ecrivain e(sortie);
        const auto fichier = [&](std::string_view nom, const std::string& contenu, bool brut = false) {
            e.ecrire(nom, contenu);
            ++c.fichiers;
            c.octets_deplies += contenu.size();
            c.octets_incompressibles += brut ? contenu.size() : 0;
        };
        // These two entries come whatever the target: with 0, the loop below does not run and the
        // bundle holds nothing else.
        fichier("paquet.json", R"({"version":"9.9.9","logiciel_minimum":"0.1.0"})");
        fichier("index.html", page(h, n, 6000));
        // The compressor's output lags behind its input by its window at most, so
        // the size seen after each round is close enough to stop on.
        for (std::size_t tour = 0; sortie.size() < taille_visee; ++tour) {
            for (int i = 0; i < 8; ++i) {
                // The round and the index already make the path unique, so a repeated random
                // suffix cannot cause a clash.
                fichier(fmt::format("assets/m{}/c{}-{:x}.js", tour, i, h.suivant() & 0xFFFFFFU),
                        javascript(h, n, 20'000 + h.sous(160'000)));
            }
            for (int i = 0; i < 3; ++i) {
                fichier(fmt::format("assets/m{}/s{}.css", tour, i), css(h, n, 10'000 + h.sous(60'000)));
            }
            fichier(fmt::format("pages/p{}.html", tour), page(h, n, 10'000 + h.sous(30'000)));
            fichier(fmt::format("assets/m{}/police-{}.woff2", tour, tour), incompressible(h, 100'000 + h.sous(400'000)),
                    true);
            // Rounds 0, 3, 6 and so on write 14 files instead of 13.
            if (tour % 3 == 0) {
                fichier(fmt::format("images/i{}.webp", tour), incompressible(h, 50'000 + h.sous(150'000)), true);
            }
        }
        e.fermer();
    }
    if (composition != nullptr) {
        *composition = c;
    }
    return sortie;
}

std::string page_de_mesure(std::size_t taille_visee)
{
    // The seed ignores the size, unlike the bundle's: a smaller page is the start of a larger one,
    // closing tags aside.
    Hasard h(0xC0FFEE);
    const auto n = noms(h);
    return page(h, n, taille_visee);
}

} // namespace quillmoor::mesures

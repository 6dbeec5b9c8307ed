// Interface bundles are gzip'd tar archives downloaded from the service (signed,
// but the unpacking must hold even for a signed archive made by mistake) or built
// into the program. What an unpacked bundle may contain:
// - keys are "/" then non-empty components, none "." or "..", no "\", valid UTF-8;
// - /index.html is there, /paquet.json is not (it is read and removed);
// - the sizes the entries declared add up to at most the limit;
// - the script hashes are those of its .js and .mjs files.
//
// Random bytes seldom make a gzip stream over a tar with good checksums, so the
// mutator below mutates the tar inside and repairs the header checksums.

#include "interface/paquet.hpp"
#include "commun/utf8.hpp"
#include "exiger.hpp"
#include "interface/empreinte.hpp"
#include "interface/source_de_contenu.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace quillmoor;
using namespace quillmoor::interface;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* donnees, std::size_t taille, std::size_t taille_maximale);

namespace {

std::size_t compter(std::string_view texte, std::string_view motif)
{
    std::size_t n = 0;
    for (auto i = texte.find(motif); i != std::string_view::npos; i = texte.find(motif, i + motif.size())) {
        ++n;
    }
    return n;
}

// Fewest bytes the archive entry of a rewritten page can have held: the added
// nonce attributes taken out, and each U+FFFD counted as the one invalid byte it
// may stand for.
std::uint64_t taille_d_origine_minimale(std::string_view page)
{
    const std::string script = " nonce=\"" + std::string(marque_nonce_script) + "\"";
    const std::string style = " nonce=\"" + std::string(marque_nonce_style) + "\"";
    const auto retire =
        compter(page, script) * script.size() + compter(page, style) * style.size() + compter(page, "\xEF\xBF\xBD") * 2;
    return page.size() - std::min<std::uint64_t>(retire, page.size());
}

bool cle_sure(std::string_view cle)
{
    if (!cle.starts_with('/') || cle.find('\\') != std::string_view::npos || !est_de_l_utf8(cle)) {
        return false;
    }
    std::string_view reste = cle.substr(1);
    for (;;) {
        const auto fin = reste.find('/');
        const auto composant = reste.substr(0, fin);
        if (composant.empty() || composant == "." || composant == "..") {
            return false;
        }
        if (fin == std::string_view::npos) {
            return !composant.starts_with("._");
        }
        reste.remove_prefix(fin + 1);
    }
}

// ---- the mutator

constexpr std::size_t tar_maximal = 1U << 20U;

std::optional<std::string> degonfler(const std::uint8_t* donnees, std::size_t taille)
{
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    std::string sortie;
    z.next_in = const_cast<Bytef*>(donnees);
    z.avail_in = static_cast<uInt>(taille);
    int r = Z_OK;
    while (r == Z_OK && sortie.size() < tar_maximal) {
        const auto deja = sortie.size();
        sortie.resize(std::min(tar_maximal, std::max<std::size_t>(2 * deja, 16384)));
        z.next_out = reinterpret_cast<Bytef*>(sortie.data() + z.total_out);
        z.avail_out = static_cast<uInt>(sortie.size() - z.total_out);
        r = inflate(&z, Z_NO_FLUSH);
    }
    sortie.resize(z.total_out);
    inflateEnd(&z);
    if (r != Z_STREAM_END) {
        return std::nullopt;
    }
    return sortie;
}

std::optional<std::string> gonfler(std::string_view tar)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    std::string sortie(deflateBound(&z, static_cast<uLong>(tar.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(tar.data()));
    z.avail_in = static_cast<uInt>(tar.size());
    z.next_out = reinterpret_cast<Bytef*>(sortie.data());
    z.avail_out = static_cast<uInt>(sortie.size());
    const int r = deflate(&z, Z_FINISH);
    sortie.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) {
        return std::nullopt;
    }
    return sortie;
}

// ustar header blocks get their checksum written again after a mutation.
void reparer_les_sommes(std::string& tar)
{
    for (std::size_t b = 0; b + 512 <= tar.size(); b += 512) {
        char* bloc = tar.data() + b;
        if (std::memcmp(bloc + 257, "ustar", 5) != 0) {
            continue;
        }
        std::memset(bloc + 148, ' ', 8);
        unsigned somme = 0;
        for (std::size_t i = 0; i < 512; ++i) {
            somme += static_cast<unsigned char>(bloc[i]);
        }
        std::snprintf(bloc + 148, 8, "%06o", somme & 0777777U);
        bloc[155] = ' ';
    }
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* donnees, std::size_t taille, std::size_t taille_maximale,
                                               unsigned int graine)
{
    // One time in four the compressed bytes themselves, for the gzip layer.
    if (graine % 4 != 0) {
        if (auto tar = degonfler(donnees, taille)) {
            const auto avant = tar->size();
            tar->resize(std::min(tar_maximal, avant + 4096));
            tar->resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(tar->data()), avant, tar->size()));
            if (graine % 3 != 0) {
                reparer_les_sommes(*tar);
            }
            if (auto gz = gonfler(*tar); gz && gz->size() <= taille_maximale) {
                std::memcpy(donnees, gz->data(), gz->size());
                return gz->size();
            }
        }
    }
    return LLVMFuzzerMutate(donnees, taille, taille_maximale);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto paquet = deplier_le_paquet(std::span(donnees, taille));
    if (!paquet) {
        EXIGER(!paquet.error().empty());
        EXIGER(est_de_l_utf8(paquet.error()));
        return 0;
    }
    EXIGER(paquet->fichiers.contains("/index.html"));
    EXIGER(!paquet->fichiers.contains("/paquet.json"));
    EXIGER(lire_la_version(paquet->fiche_version).has_value());

    std::uint64_t total = 0;
    std::vector<std::string> scripts;
    for (const auto& [cle, octets] : paquet->fichiers) {
        EXIGER(cle_sure(cle));
        if (cle.ends_with(".html")) {
            EXIGER(est_de_l_utf8(octets));
            EXIGER(paquet->empreintes_des_pages.contains(cle));
            total += taille_d_origine_minimale(octets);
        } else {
            total += octets.size();
        }
        if (cle.ends_with(".js") || cle.ends_with(".mjs")) {
            scripts.push_back(source_d_empreinte(octets));
        }
    }
    EXIGER(total <= taille_depliee_maximale);
    EXIGER(paquet->empreintes_des_pages.size() <=
           static_cast<std::size_t>(
               std::ranges::count_if(paquet->fichiers, [](const auto& f) { return f.first.ends_with(".html"); })));
    std::ranges::sort(scripts);
    EXIGER(scripts == paquet->empreintes_des_scripts);
    return 0;
}

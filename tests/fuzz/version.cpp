// Versions come from the manifest, the release document, the package card and
// etat.json. Up to three versions per input, one per line, so that the order can
// be checked between them as well as on each.

#include "commun/version.hpp"
#include "exiger.hpp"

#include <compare>
#include <optional>
#include <vector>

using quillmoor::lire_la_version;
using quillmoor::Version;
using quillmoor::fuzz::couper;

namespace {

std::strong_ordering inverse(std::strong_ordering o)
{
    return 0 <=> o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string_view reste = quillmoor::fuzz::en_texte(donnees, taille);
    std::vector<Version> lues;
    for (int i = 0; i < 3 && !reste.empty(); ++i) {
        const auto [ligne, suite] = couper(reste, '\n');
        reste = suite;
        const auto v = lire_la_version(ligne);
        if (!v) {
            EXIGER(!v.error().empty());
            continue;
        }
        // The grammar admits one spelling per version: the text is already canonical.
        EXIGER(v->texte() == ligne);
        const auto relue = lire_la_version(v->texte());
        EXIGER(relue.has_value());
        EXIGER(*relue == *v);
        EXIGER((*v <=> *v) == std::strong_ordering::equal);
        EXIGER((*relue <=> *v) == std::strong_ordering::equal);
        lues.push_back(*v);
    }
    for (const auto& a : lues) {
        for (const auto& b : lues) {
            const auto ab = a <=> b;
            EXIGER(ab == inverse(b <=> a));
            EXIGER((ab == 0) == (a == b));
            EXIGER((a == b) == (a.texte() == b.texte()));
            for (const auto& c : lues) {
                if (ab <= 0 && (b <=> c) <= 0) {
                    EXIGER((a <=> c) <= 0);
                }
            }
        }
    }
    return 0;
}

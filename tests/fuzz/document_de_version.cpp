// The release document comes from the update service. The first line of the
// input is the running version, the rest the document.

#include "commun/version.hpp"
#include "exiger.hpp"
#include "maj/document.hpp"

using namespace quillmoor;

namespace {

constexpr std::string_view ma_plateforme = "linux-x86_64";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto [courante, texte] = quillmoor::fuzz::couper(quillmoor::fuzz::en_texte(donnees, taille), '\n');
    const auto lu = maj::lire_le_document_de_version(texte, ma_plateforme, courante);
    const auto version_courante = lire_la_version(courante);
    if (!lu) {
        const auto& e = lu.error();
        EXIGER(e.starts_with("document de version illisible : ") ||
               e == "aucune version pour linux-x86_64 dans le document" ||
               (e.starts_with("version courante illisible : ") && !version_courante));
        return 0;
    }
    EXIGER(version_courante.has_value());
    if (!*lu) {
        return 0; // nothing newer
    }
    const auto& m = **lu;
    const auto publiee = lire_la_version(m.version);
    EXIGER(publiee.has_value());
    EXIGER(*publiee > *version_courante);
    EXIGER(m.version_courante == courante);
    EXIGER(m.document == texte);
    EXIGER(!m.url.empty());
    EXIGER(!m.signature.empty());
    return 0;
}

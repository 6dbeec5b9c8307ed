#include "maj/document.hpp"

#include "commun/json_strict.hpp"
#include "commun/version.hpp"

#include <fmt/format.h>

namespace quillmoor::maj {
namespace {

using nlohmann::json;

Echec illisible(std::string_view pourquoi)
{
    return Echec(fmt::format("document de version illisible : {}", pourquoi));
}

// A missing key and a value of another type, such as null or a number, both give nothing, so a
// malformed `notes` or `pub_date` does not fail the document. An empty string comes back as it is,
// which is why `url` and `signature` are also tested for emptiness.
std::optional<std::string> texte_facultatif(const json& objet, const char* cle)
{
    const auto it = objet.find(cle);
    if (it == objet.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace

Resultat<std::optional<MiseAJour>> lire_le_document_de_version(std::string_view texte, std::string_view plateforme,
                                                               std::string_view version_courante)
{
    const auto courante = lire_la_version(version_courante);
    if (!courante) {
        return Echec(fmt::format("version courante illisible : {}", courante.error()));
    }
    const auto document = lire_le_json_strict(texte);
    if (!document) {
        return illisible(document.error());
    }
    if (!document->is_object()) {
        return illisible("un objet JSON est attendu");
    }
    const auto champ_version = document->find("version");
    if (champ_version == document->end() || !champ_version->is_string()) {
        return illisible("version absente");
    }
    const std::string version = champ_version->get<std::string>();
    const auto publiee = lire_la_version(version);
    if (!publiee) {
        return illisible(fmt::format("version {} : {}", version, publiee.error()));
    }
    const auto plateformes = document->find("platforms");
    if (plateformes == document->end() || !plateformes->is_object()) {
        return illisible("platforms absent");
    }
    // The exact key only: "linux-x86_64-deb" and the like are packages for
    // other installers, which this program cannot install itself. On Windows
    // a release is the NSIS installer, which may also be announced by its kind.
    auto trouvee = plateformes->find(plateforme);
    if (trouvee == plateformes->end() && plateforme.starts_with("windows-")) {
        trouvee = plateformes->find(fmt::format("{}-nsis", plateforme));
    }
    const json* entree = trouvee == plateformes->end() ? nullptr : &*trouvee;
    if (entree == nullptr) {
        return Echec(fmt::format("aucune version pour {} dans le document", plateforme));
    }
    if (!entree->is_object()) {
        return illisible(fmt::format("entree {} invalide", plateforme));
    }
    auto url = texte_facultatif(*entree, "url");
    auto signature = texte_facultatif(*entree, "signature");
    if (!url || url->empty()) {
        return illisible(fmt::format("url absente pour {}", plateforme));
    }
    if (!signature || signature->empty()) {
        return illisible(fmt::format("signature absente pour {}", plateforme));
    }
    // Only after the entry: a document that has none for this program is a
    // broken publication, worth a line, even when it offers nothing newer.
    if (!(*publiee > *courante)) {
        return std::optional<MiseAJour>{};
    }
    return std::optional<MiseAJour>(MiseAJour{
        .version = version,
        .version_courante = std::string(version_courante),
        .notes = texte_facultatif(*document, "notes"),
        .date = texte_facultatif(*document, "pub_date"),
        .document = std::string(texte),
        .url = std::move(*url),
        .signature = std::move(*signature),
    });
}

} // namespace quillmoor::maj

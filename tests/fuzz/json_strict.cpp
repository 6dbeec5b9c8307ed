// The strict JSON reader under every document the shell reads (bridge messages,
// manifest, release document, etat.json, fenetre.json). It must agree with the
// plain parser except where it documents a refusal, and what it reads must be
// written and read back unchanged.
//
// Input: one byte giving the nesting limit, then the text.

#include "commun/json_strict.hpp"
#include "exiger.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

using namespace quillmoor;
using nlohmann::json;

namespace {

// Depth counted as the reader counts it: each object or array is one level.
std::size_t profondeur(const json& racine)
{
    std::size_t la_plus_grande = 0;
    std::vector<std::pair<const json*, std::size_t>> pile{{&racine, 0}};
    while (!pile.empty()) {
        const auto [v, niveau] = pile.back();
        pile.pop_back();
        if (v->is_structured()) {
            la_plus_grande = std::max(la_plus_grande, niveau + 1);
            for (const auto& enfant : *v) {
                pile.emplace_back(&enfant, niveau + 1);
            }
        }
    }
    return la_plus_grande;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    if (taille == 0) {
        return 0;
    }
    const std::size_t limite = donnees[0] % (profondeur_json_maximale + 8);
    const auto texte = quillmoor::fuzz::en_texte(donnees + 1, taille - 1);
    const auto strict = lire_le_json_strict(texte, limite);
    const json simple = json::parse(texte, nullptr, false);

    if (!strict) {
        EXIGER(!strict.error().empty());
        // Where the plain parser reads the text, only a documented refusal explains why this one did not.
        if (!simple.is_discarded()) {
            const auto& e = strict.error();
            EXIGER(e.starts_with("cle en double") || e.starts_with("imbrication de plus de") ||
                   e == "octet nul dans le texte JSON");
        }
        return 0;
    }
    EXIGER(!simple.is_discarded());
    EXIGER(*strict == simple);
    EXIGER(profondeur(*strict) <= limite);
    EXIGER(texte.find('\0') == std::string_view::npos);

    const auto ecrit = strict->dump();
    const auto relu = lire_le_json_strict(ecrit, limite);
    EXIGER(relu.has_value());
    EXIGER(*relu == *strict);
    return 0;
}

// paquet.json, the card of a downloaded bundle. Read when the object holds both
// texts, whatever else it holds; and then exactly those texts.

#include "commun/json_strict.hpp"
#include "exiger.hpp"
#include "interface/paquet.hpp"

using namespace quillmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto texte = quillmoor::fuzz::en_texte(donnees, taille);
    const auto fiche = interface::lire_la_fiche(texte);
    const auto json = lire_le_json_strict(texte);
    const bool lisible = json && json->is_object() && json->contains("version") && json->at("version").is_string() &&
                         json->contains("logiciel_minimum") && json->at("logiciel_minimum").is_string();
    EXIGER(fiche.has_value() == lisible);
    if (!fiche) {
        EXIGER(!fiche.error().empty());
        return 0;
    }
    EXIGER(fiche->version == json->at("version").get<std::string>());
    EXIGER(fiche->logiciel_minimum == json->at("logiciel_minimum").get<std::string>());
    return 0;
}

// The interface manifest comes from the network. Read when the object holds the
// three texts; what is read is written back and read again unchanged.

#include "interface/manifeste.hpp"
#include "commun/json_strict.hpp"
#include "exiger.hpp"

#include <nlohmann/json.hpp>

using namespace quillmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto texte = quillmoor::fuzz::en_texte(donnees, taille);
    const auto manifeste = interface::lire_le_manifeste(texte);
    const auto json = lire_le_json_strict(texte);
    bool lisible = json && json->is_object();
    for (const char* cle : {"version", "url", "signature"}) {
        lisible = lisible && json->contains(cle) && json->at(cle).is_string();
    }
    EXIGER(manifeste.has_value() == lisible);
    if (!manifeste) {
        EXIGER(!manifeste.error().empty());
        return 0;
    }
    const nlohmann::json ecrit = {
        {"version", manifeste->version}, {"url", manifeste->url}, {"signature", manifeste->signature}};
    // Texts from the strict reader are valid UTF-8: writing them never replaces anything.
    const auto relu = interface::lire_le_manifeste(ecrit.dump());
    EXIGER(relu.has_value());
    EXIGER(*relu == *manifeste);
    return 0;
}

/*
 * Turns the update step into the JSON record the page receives, a missing step becoming JSON null
 * rather than an empty object.
 */
#include "maj/maj_au_lancement.hpp"

#include <cmath>
#include <string_view>

namespace quillmoor::maj {
namespace {

std::string_view nom(Etape etape)
{
    switch (etape) {
    case Etape::telecharge: return "telecharge";
    case Etape::installe: return "installe";
    case Etape::redemarre: return "redemarre";
    case Etape::echec: return "echec";
    }
    return "echec";
}

} // namespace

nlohmann::ordered_json etape_en_json(const std::optional<EtapeDeMaj>& etape)
{
    if (!etape) {
        return nullptr;
    }
    nlohmann::ordered_json objet = nlohmann::ordered_json::object();
    objet["etape"] = nom(etape->etape);
    objet["version"] = etape->version;
    // JSON has no NaN or infinity, so a non-finite part goes out as null, just like one not known
    // yet.
    objet["part"] = etape->part && std::isfinite(*etape->part) ? nlohmann::ordered_json(*etape->part) : nullptr;
    objet["erreur"] = etape->erreur ? nlohmann::ordered_json(*etape->erreur) : nullptr;
    return objet;
}

} // namespace quillmoor::maj

/*
 * Turns the manifest's JSON text into its three strings, and picks the manifest's address. Neither
 * function keeps state: reading stops at the first fault and passes its message on, so a caller
 * gets a complete manifest or an error.
 */
#include "interface/manifeste.hpp"

#include "commun/json_strict.hpp"
#include "commun/utf8.hpp"

#include <fmt/format.h>

namespace quillmoor::interface {

Resultat<Manifeste> lire_le_manifeste(std::string_view texte)
{
    const auto json = lire_le_json_strict(texte);
    if (!json) {
        return Echec(json.error());
    }
    if (!json->is_object()) {
        return Echec("un objet JSON est attendu");
    }
    Manifeste manifeste;
    // The pointers reach into the local above, so each pass fills one field in place.
    for (const auto& [cle, champ] : {std::pair{"version", &manifeste.version}, std::pair{"url", &manifeste.url},
                                     std::pair{"signature", &manifeste.signature}}) {
        auto valeur = texte_requis(*json, cle);
        if (!valeur) {
            return Echec(std::move(valeur.error()));
        }
        *champ = std::move(*valeur);
    }
    return manifeste;
}

std::string adresse_du_manifeste(const char* variable, std::string_view origine)
{
    if (variable != nullptr && est_de_l_utf8(variable)) {
        return variable;
    }
    return fmt::format("{}/updates/interface.json", origine);
}

} // namespace quillmoor::interface

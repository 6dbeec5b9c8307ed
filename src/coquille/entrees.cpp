/*
 * Gathers from the configuration and the environment what the interface choice and the interface
 * trial need at launch.
 */
#include "coquille/entrees.hpp"

#include "interface/dossier_de_l_interface.hpp"

#include <cstdlib>
#include <utility>

namespace quillmoor::coquille {

interface::EntreesDuChoix entrees_du_choix(const Configuration& configuration)
{
    interface::EntreesDuChoix entrees {
        .coupee = std::getenv("QUILLMOOR_SANS_INTERFACE_TELECHARGEE") != nullptr, .cle = configuration.cle_publique,
        .dossier = std::nullopt, .coquille = configuration.version,
    };
    // When no folder is found, `dossier` stays empty and the choice is made without one.
    if (auto dossier = interface::dossier_de_l_interface(configuration.identifiant)) {
        entrees.dossier = std::move(*dossier);
    }
    return entrees;
}

interface::DureesDeLEssai durees_de_l_essai(const Configuration& configuration)
{
    // Other builds pass null, exactly what getenv gives when the variable is not set.
    return interface::durees_de_l_essai(configuration.automatisation ? std::getenv("QUILLMOOR_ESSAI_S") : nullptr);
}

} // namespace quillmoor::coquille

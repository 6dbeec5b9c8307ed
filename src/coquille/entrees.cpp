/*
 * Copies the process's environment variables into one structure, then derives the subsystems'
 * settings from that copy and the configuration. The copy is taken first and handed to the other
 * functions, which turn it into the inputs of the interface choice, the trial durations and the
 * watch period.
 */
#include "coquille/entrees.hpp"

#include "coquille/configuration.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "maj/tache.hpp"

#include <cstdlib>
#include <utility>

namespace quillmoor::coquille {
namespace {

std::optional<std::string> variable(const char* nom)
{
    const char* valeur = std::getenv(nom);
    // Copied at once, since a later change to the environment may invalidate getenv's pointer. A
    // variable defined as empty gives an empty string, not nullopt.
    return valeur != nullptr ? std::optional<std::string>(valeur) : std::nullopt;
}

} // namespace

EntreesDuProcessus lire_les_entrees()
{
    return EntreesDuProcessus{
        .version_de_test = variable("QUILLMOOR_VERSION_DE_TEST"),
        .origine_de_test = variable("QUILLMOOR_ORIGINE_DE_TEST"),
        .sans_interface_telechargee = std::getenv("QUILLMOOR_SANS_INTERFACE_TELECHARGEE") != nullptr,
        .manifeste = variable("QUILLMOOR_INTERFACE_MANIFESTE"),
        .veille_maj_s = variable("QUILLMOOR_VEILLE_MAJ_S"),
        .sans_maj = variable("QUILLMOOR_SANS_MAJ_AU_LANCEMENT"),
        .essai_s = variable("QUILLMOOR_ESSAI_S"),
        .essai_programme_s = variable("QUILLMOOR_ESSAI_DU_PROGRAMME_S"),
    };
}

interface::EntreesDuChoix entrees_du_choix(const Configuration& configuration, const EntreesDuProcessus& entrees)
{
    interface::EntreesDuChoix choix {
        .coupee = entrees.sans_interface_telechargee, .cle = configuration.cle_publique, .dossier = std::nullopt,
        .coquille = configuration.version,
    };
    // A folder that can't be had is no error here: dossier stays nullopt and the choice is made
    // without it.
    if (auto dossier = interface::dossier_de_l_interface(configuration.identifiant)) {
        choix.dossier = std::move(*dossier);
    }
    return choix;
}

interface::DureesDeLEssai durees_de_l_essai(const Configuration& configuration, const EntreesDuProcessus& entrees)
{
    // Outside test builds the variable is passed as if undefined.
    return interface::durees_de_l_essai(configuration.automatisation ? valeur_ou_nul(entrees.essai_s) : nullptr);
}

std::chrono::milliseconds essai_du_programme(const Configuration& configuration, const EntreesDuProcessus& entrees,
                                             std::chrono::milliseconds defaut)
{
    if (!configuration.automatisation || !entrees.essai_programme_s) {
        return defaut;
    }
    // The parsed period widens to milliseconds without loss: 5 s is returned as 5000 ms.
    return maj::periode_de_veille(entrees.essai_programme_s->c_str());
}

std::chrono::seconds periode_de_veille(const EntreesDuProcessus& entrees)
{
    // Read in all builds, with no check of automatisation.
    return maj::periode_de_veille(valeur_ou_nul(entrees.veille_maj_s));
}

} // namespace quillmoor::coquille

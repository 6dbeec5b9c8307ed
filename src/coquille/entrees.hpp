#pragma once

#include "interface/choix.hpp"
#include "interface/essai.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace quillmoor::coquille {

struct Configuration;

// Every QUILLMOOR_* variable the program reads, read once at start-up so
// that no subsystem reads the environment itself. A value is nothing when
// the variable is not defined.
struct EntreesDuProcessus {
    // Test builds only: the version this copy runs as, and the service it talks to.
    std::optional<std::string> version_de_test; // QUILLMOOR_VERSION_DE_TEST
    std::optional<std::string> origine_de_test; // QUILLMOOR_ORIGINE_DE_TEST
    bool sans_interface_telechargee = false;    // QUILLMOOR_SANS_INTERFACE_TELECHARGEE, whatever its value
    std::optional<std::string> manifeste;       // QUILLMOOR_INTERFACE_MANIFESTE
    std::optional<std::string> veille_maj_s;    // QUILLMOOR_VEILLE_MAJ_S
    std::optional<std::string> sans_maj;        // QUILLMOOR_SANS_MAJ_AU_LANCEMENT
    // Test builds only: shorter trials.
    std::optional<std::string> essai_s;           // QUILLMOOR_ESSAI_S
    std::optional<std::string> essai_programme_s; // QUILLMOOR_ESSAI_DU_PROGRAMME_S
};

// The variables as the environment holds them now; start-up calls it once,
// before the configuration is built.
[[nodiscard]] EntreesDuProcessus lire_les_entrees();

// What the subsystems read from the configuration, the build and the
// environment, derived by start-up from those.

// The launch choice's inputs: the key, the shell version, the interface folder,
// and whether downloaded interfaces are switched off.
[[nodiscard]] interface::EntreesDuChoix entrees_du_choix(const Configuration& configuration,
                                                         const EntreesDuProcessus& entrees);

// The interface trial's durations; test builds only take QUILLMOOR_ESSAI_S.
[[nodiscard]] interface::DureesDeLEssai durees_de_l_essai(const Configuration& configuration,
                                                          const EntreesDuProcessus& entrees);

// The time a newly installed program has to report ready: `defaut`, or in
// test builds QUILLMOOR_ESSAI_DU_PROGRAMME_S when defined.
[[nodiscard]] std::chrono::milliseconds essai_du_programme(const Configuration& configuration,
                                                           const EntreesDuProcessus& entrees,
                                                           std::chrono::milliseconds defaut);

// The watch period of updates and interfaces (QUILLMOOR_VEILLE_MAJ_S).
[[nodiscard]] std::chrono::seconds periode_de_veille(const EntreesDuProcessus& entrees);

// The variable's value as the subsystems take it: nullptr when undefined.
[[nodiscard]] inline const char* valeur_ou_nul(const std::optional<std::string>& valeur)
{
    return valeur ? valeur->c_str() : nullptr;
}

} // namespace quillmoor::coquille

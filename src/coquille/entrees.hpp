#pragma once

#include "coquille/configuration.hpp"
#include "interface/choix.hpp"
#include "interface/essai.hpp"

namespace quillmoor::coquille {

// What the subsystems read from the configuration, the build and the
// environment, gathered by start-up so that they read none of it themselves.

// The launch choice's inputs: the key, the shell version, the interface folder,
// and QUILLMOOR_SANS_INTERFACE_TELECHARGEE (defined, whatever its value: off).
[[nodiscard]] interface::EntreesDuChoix entrees_du_choix(const Configuration& configuration);

// The interface trial's durations; test builds only read QUILLMOOR_ESSAI_S.
[[nodiscard]] interface::DureesDeLEssai durees_de_l_essai(const Configuration& configuration);

} // namespace quillmoor::coquille

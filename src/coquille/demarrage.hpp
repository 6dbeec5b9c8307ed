#pragma once

#include "coquille/configuration.hpp"
#include "plateforme/application.hpp"

#include <cstdint>
#include <functional>
#include <span>

namespace quillmoor::coquille {

using CreerLesFacilites = std::function<plateforme::Facilites(const plateforme::ReglagesDesFacilites&)>;

// Hears the status the program ends with, before anything is torn down: the
// program itself ends the process there, since background tasks may sit in a
// network call and must not hold it.
using Sortie = std::function<void(int statut)>;

// The program: builds the configuration, chooses the pages, builds the shell
// and runs its event loop. Its status: 0 for a second launch that handed its
// arguments over, the loop's status, or 101 when the shell could not be built.
[[nodiscard]] int demarrer(int argc, char** argv, std::span<const std::uint8_t> paquet_embarque,
                           const CreerLesFacilites& creer_les_facilites, const Sortie& sortie = {});

} // namespace quillmoor::coquille

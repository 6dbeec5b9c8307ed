#pragma once

#include "coquille/configuration.hpp"
#include "plateforme/application.hpp"

#include <cstdint>
#include <functional>
#include <span>

namespace quillmoor {

using CreerLesFacilites = std::function<plateforme::Facilites(const plateforme::ReglagesDesFacilites&)>;

// The program: builds the configuration, chooses the pages, builds the shell
// and runs its event loop. Never returns: the process ends with the loop's status.
[[noreturn]] void demarrer(int argc, char** argv, std::span<const std::uint8_t> paquet_embarque,
                           const CreerLesFacilites& creer_les_facilites);

} // namespace quillmoor

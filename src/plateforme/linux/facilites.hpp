#pragma once

#include "plateforme/application.hpp"

#include <memory>

namespace quillmoor::plateforme::systeme {

[[nodiscard]] std::unique_ptr<Ouvreur> creer_ouvreur();

// The Linux back ends of every facility.
[[nodiscard]] Facilites creer_les_facilites(const ReglagesDesFacilites& configuration);

} // namespace quillmoor::plateforme::systeme

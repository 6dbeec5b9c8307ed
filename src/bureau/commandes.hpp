#pragma once

#include "coquille/commande.hpp"

#include <span>

namespace quillmoor {

// Token store, onboarding, menu language, notifications, start with the system.
[[nodiscard]] std::span<const Commande> commandes_du_bureau();

// The platform commands of the desktop integration: "deep-link:get_current".
[[nodiscard]] std::span<const Commande> commandes_plateforme_du_bureau();

} // namespace quillmoor

#pragma once

#include "plateforme/coquille.hpp"

#include <memory>

namespace quillmoor::plateforme::systeme {

// The user's browser, through the shell (ShellExecuteW), given the web
// addresses `Ouvreur::ouvrir` lets through.
[[nodiscard]] std::unique_ptr<Ouvreur> creer_ouvreur_shell();

} // namespace quillmoor::plateforme::systeme

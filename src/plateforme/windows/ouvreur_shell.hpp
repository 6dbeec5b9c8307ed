#pragma once

#include "plateforme/coquille.hpp"

#include <memory>

namespace quillmoor::plateforme::systeme {

// The user's browser, through the shell (ShellExecuteW). Only http and https
// addresses are handed over: the shell would run a program or open a local file
// given by a path or another scheme. Errors:
//   "ouverture impossible : adresse refusee : {url}"
//   "ouverture impossible : {system text}"
[[nodiscard]] std::unique_ptr<Ouvreur> creer_ouvreur_shell();

} // namespace quillmoor::plateforme::systeme

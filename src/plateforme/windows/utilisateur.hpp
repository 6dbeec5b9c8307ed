#pragma once

#include "commun/resultat.hpp"

#include <windows.h>

#include <string>

namespace quillmoor::plateforme::systeme {

// The user a process runs as, as its SID in text (S-1-5-21-…).
[[nodiscard]] Resultat<std::string> utilisateur_du_processus(HANDLE processus);

// The user of the process that serves the pipe whose client end is `tube`.
[[nodiscard]] Resultat<std::string> utilisateur_du_serveur(HANDLE tube);

} // namespace quillmoor::plateforme::systeme

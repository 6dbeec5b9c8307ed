#pragma once

#include "plateforme/demarrage_systeme.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace quillmoor::plateforme::systeme {

// The user's Run key (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), value
// `nom` holding the quoted `executable`, and the state the Settings app keeps for
// it under Explorer\StartupApproved\Run (an odd first byte: switched off by the user).
[[nodiscard]] std::unique_ptr<DemarrageSysteme> creer_demarrage_registre(std::string nom,
                                                                         std::filesystem::path executable);

// The program of this process.
[[nodiscard]] std::filesystem::path executable_du_processus();

} // namespace quillmoor::plateforme::systeme

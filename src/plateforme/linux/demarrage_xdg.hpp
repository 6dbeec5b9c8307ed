#pragma once

#include "plateforme/demarrage_systeme.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace quillmoor::plateforme::systeme {

// An XDG autostart entry, `<nom>.desktop` in $XDG_CONFIG_HOME/autostart (or
// ~/.config/autostart), running `executable` with no arguments. The user's
// switch-off is `Hidden=true` or `X-GNOME-Autostart-enabled=false`.
[[nodiscard]] std::unique_ptr<DemarrageSysteme> creer_demarrage_xdg(std::string nom, std::string icone,
                                                                    std::filesystem::path executable);

// The program of this process.
[[nodiscard]] std::filesystem::path executable_du_processus();

} // namespace quillmoor::plateforme::systeme

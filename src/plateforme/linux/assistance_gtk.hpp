#pragma once

#include "plateforme/assistance.hpp"

#include <filesystem>
#include <memory>

namespace quillmoor::plateforme::systeme {

// Support on a Linux desktop: uname and os-release, the GDK display, GIO's
// handler of the link scheme compared with `executable`, the GTK clipboard, the
// desktop's file chooser and file manager.
[[nodiscard]] std::unique_ptr<Assistance> creer_assistance_gtk(std::filesystem::path executable);

} // namespace quillmoor::plateforme::systeme

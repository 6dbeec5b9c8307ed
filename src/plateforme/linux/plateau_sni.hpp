#pragma once

#include "plateforme/linux/icones.hpp"
#include "plateforme/plateau.hpp"

#include <memory>
#include <string>

namespace quillmoor::plateforme::systeme {

// The tray as a StatusNotifierItem on the session bus, its menu exported with
// libdbusmenu-glib. The item registers with the StatusNotifierWatcher when one
// is there and again whenever one appears. `identifiant_d_application` is the
// item's Id for the hosts, `images` what the icon shows (read here, once). One
// icon per process.
[[nodiscard]] std::unique_ptr<Plateau> creer_plateau_sni(std::string identifiant_d_application, const Icones& images);

} // namespace quillmoor::plateforme::systeme

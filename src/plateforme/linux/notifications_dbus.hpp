#pragma once

#include "plateforme/notifications.hpp"

#include <memory>
#include <string>

namespace quillmoor::plateforme::systeme {

// org.freedesktop.Notifications on the session bus. `nom` is the application
// name shown by the server; `entree_de_bureau` the name of the application's
// .desktop file without its suffix (the application identifier), which is also
// the name of its icon in the icon theme. Where the server has actions, a click
// on a notification runs the `au_clic` handler.
[[nodiscard]] std::unique_ptr<Notifications> creer_notifications_dbus(std::string nom, std::string entree_de_bureau);

} // namespace quillmoor::plateforme::systeme

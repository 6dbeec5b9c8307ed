#pragma once

#include "plateforme/application.hpp"
#include "plateforme/linux/icones.hpp"

#include <memory>

namespace quillmoor::plateforme::systeme {

// GtkApplication with WebKitGTK web views, unique over D-Bus; its windows show
// `icones` unless they have their own.
[[nodiscard]] std::unique_ptr<Application> creer_application_gtk(const ReglagesDesFacilites& configuration,
                                                                 Icones icones);

} // namespace quillmoor::plateforme::systeme

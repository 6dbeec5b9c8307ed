#pragma once

#include "plateforme/application.hpp"

#include <memory>

namespace quillmoor::plateforme::systeme {

// GtkApplication with WebKitGTK web views, unique over D-Bus.
[[nodiscard]] std::unique_ptr<Application> creer_application_gtk(const ReglagesDesFacilites& configuration);

} // namespace quillmoor::plateforme::systeme

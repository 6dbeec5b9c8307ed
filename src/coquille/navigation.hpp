#pragma once

#include "coquille/configuration.hpp"
#include "plateforme/application.hpp"

#include <string_view>

namespace quillmoor::coquille {

enum class SuiteDeNavigation {
    charger,                   // in the view, as asked
    ouvrir_dans_le_navigateur, // a link the user followed to an allowed site
    refuser,
};

// What becomes of a navigation of a window. A window's own frame only ever
// shows the application's pages (under `pages`, where the platform serves them:
// "quillmoor://localhost/", "https://quillmoor.localhost/"), so no foreign
// page can fill the window and pass for the application; a frame inside it
// may also show the payment origin, the only one the policy lets into frames.
// WebKit does not say which frame a navigation is for: the back end stops any
// network page in a view's own frame before its request leaves, and the view's
// own frame is held to the stricter rule once a navigation commits. New windows are never
// opened; a link the user followed that the system browser may open goes there.
[[nodiscard]] SuiteDeNavigation decider_la_navigation(const Configuration& configuration,
                                                      const plateforme::DemandeDeNavigation& demande,
                                                      std::string_view pages);

} // namespace quillmoor::coquille

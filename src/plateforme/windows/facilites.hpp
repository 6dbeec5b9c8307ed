#pragma once

#include "plateforme/application.hpp"
#include "plateforme/windows/moteur_webview2.hpp"

#include <memory>

namespace quillmoor::plateforme::systeme {

// The Windows back ends of every facility, the views on the engine found at start.
[[nodiscard]] Facilites creer_les_facilites(const ReglagesDesFacilites& reglages,
                                            std::shared_ptr<MoteurWebView2> moteur);

} // namespace quillmoor::plateforme::systeme

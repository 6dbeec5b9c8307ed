#pragma once

#include "plateforme/coquille.hpp"

namespace quillmoor {

// Brings the main window forward: show, un-minimise, focus, each request's
// failure ignored. Nothing happens when there is no main window.
void montrer_la_principale(plateforme::Coquille& coquille);

} // namespace quillmoor

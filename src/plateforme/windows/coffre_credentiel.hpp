#pragma once

#include "plateforme/coffre.hpp"

#include <memory>

namespace quillmoor::plateforme::systeme {

// The Windows Credential Manager: one generic credential per entry, kept with the
// user's roaming profile (enterprise persistence), its target
// "<user>.<service>" (default.fr.brenvik.dashboard), the secret kept in UTF-16
// within the store's 2560-byte limit.
[[nodiscard]] std::unique_ptr<Coffre> creer_coffre_credentiel();

} // namespace quillmoor::plateforme::systeme

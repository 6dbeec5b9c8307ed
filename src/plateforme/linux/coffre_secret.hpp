#pragma once

#include "plateforme/coffre.hpp"

#include <memory>

namespace quillmoor::plateforme::systeme {

// The Secret Service (gnome-keyring, KWallet…) through libsecret: one item in the
// default collection with the attributes service and user.
[[nodiscard]] std::unique_ptr<Coffre> creer_coffre_secret();

} // namespace quillmoor::plateforme::systeme

#pragma once

#include "commun/runtime.hpp"
#include "plateforme/boucle.hpp"
#include "pont/commande.hpp"

#include <span>
#include <string>

namespace quillmoor::bureau {

struct Bureau;

// What the desktop-integration commands work with.
struct CommandesDuBureau {
    Bureau& bureau;
    std::string identifiant;
    Runtime& runtime;
    plateforme::Boucle& boucle;
};

// Token store, onboarding, menu language, notifications, start with the system.
[[nodiscard]] std::span<const pont::CommandeDe<CommandesDuBureau>> commandes_du_bureau();

// The platform commands of the desktop integration: "deep-link:get_current".
[[nodiscard]] std::span<const pont::CommandeDe<CommandesDuBureau>> commandes_plateforme_du_bureau();

} // namespace quillmoor::bureau

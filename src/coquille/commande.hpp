#pragma once

#include "coquille/arguments.hpp"
#include "coquille/pont.hpp"
#include "coquille/reponse.hpp"

#include <span>
#include <string_view>

namespace quillmoor {

// One command of the bridge. The handler reads its arguments in order (the first
// failure answers the argument error and stops), then answers, either before it
// returns or, for asynchronous work, later through `repondre_sur_la_boucle`.
using Gestionnaire = void (*)(Contexte&, const Appel&, const Arguments&, const Reponse&);

struct Commande {
    std::string_view nom;
    Gestionnaire gestionnaire;
};

// Each subsystem lists its own commands; the bridge matches names exactly.
std::span<const Commande> commandes_de_la_coquille();

// Runs the command of that exact name from `table`; false when there is none.
bool executer_la_commande(std::span<const Commande> table, Contexte& contexte, const Appel& appel,
                          const Reponse& reponse);

} // namespace quillmoor

#pragma once

#include "pont/appel.hpp"
#include "pont/arguments.hpp"
#include "pont/reponse.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// One command of the bridge. The handler reads its arguments (the first failure
// answers the argument error and stops), then answers through the reply, before
// it returns or later from any thread.
using Gestionnaire = std::function<void(const Appel&, const Arguments&, const Reponse&)>;

struct Commande {
    std::string nom;
    Gestionnaire gestionnaire;
};
using TableDeCommandes = std::vector<Commande>;

// How a subsystem lists its commands: handlers over its own context, which
// start-up binds (`lier`) to the one it built.
template <class Contexte> struct CommandeDe {
    std::string_view nom;
    void (*gestionnaire)(Contexte&, const Appel&, const Arguments&, const Reponse&);
};

template <class Contexte>
void lier(TableDeCommandes& table, Contexte& contexte, std::span<const CommandeDe<Contexte>> commandes)
{
    for (const auto& c : commandes) {
        table.push_back({std::string(c.nom), [&contexte, g = c.gestionnaire](const Appel& appel, const Arguments& args,
                                                                             const Reponse& reponse) {
                             g(contexte, appel, args, reponse);
                         }});
    }
}

} // namespace quillmoor

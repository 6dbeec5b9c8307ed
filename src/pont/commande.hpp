#pragma once

#include "pont/appel.hpp"
#include "pont/arguments.hpp"
#include "pont/issue.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::pont {

// One command of the bridge. The handler reads its arguments and gives back its
// answer or the work that makes it; it never answers the page itself.
using Gestionnaire = std::function<Issue(const Appel&, const Arguments&)>;

struct Commande {
    std::string nom;
    Gestionnaire gestionnaire;
};
using TableDeCommandes = std::vector<Commande>;

// How a subsystem lists its commands: handlers over its own context, which
// start-up binds (`lier`) to the one it built.
template <class Contexte> struct CommandeDe {
    std::string_view nom;
    Issue (*gestionnaire)(Contexte&, const Appel&, const Arguments&);
};

template <class Contexte>
void lier(TableDeCommandes& table, Contexte& contexte, std::span<const CommandeDe<Contexte>> commandes)
{
    for (const auto& c : commandes) {
        table.push_back(
            {std::string(c.nom), [&contexte, g = c.gestionnaire](const Appel& appel, const Arguments& args) {
                 return g(contexte, appel, args);
             }});
    }
}

} // namespace quillmoor::pont

// The page's commands about the interface bundle it was served from.
#include "interface/commandes.hpp"

#include "interface/essai.hpp"
#include "interface/interface_du_lancement.hpp"

#include <array>

namespace quillmoor::interface {
namespace {

using pont::Appel;
using pont::Arguments;
using pont::CommandeDe;
using pont::Issue;

Issue interface_prete(Etats& contexte, const Appel& appel, const Arguments&)
{
    // The answer is null whether or not this call confirmed anything: a call from a window other
    // than "main" changes nothing.
    interface::confirmer_l_interface(contexte.obtenir<InterfaceDuLancement>(), appel.label);
    return Json(nullptr);
}

Issue version_interface(Etats& contexte, const Appel&, const Arguments&)
{
    // Null tells the page that the launch state holds no bundle version.
    const auto& version = contexte.obtenir<InterfaceDuLancement>().version;
    return version ? Json(*version) : Json(nullptr);
}

constexpr std::array<CommandeDe<Etats>, 2> commandes{{
    {"interface_prete", interface_prete},
    {"version_interface", version_interface},
}};

} // namespace

std::span<const CommandeDe<Etats>> commandes_de_l_interface()
{
    // The table has static storage, so the returned span stays valid for the whole run.
    return commandes;
}

} // namespace quillmoor::interface

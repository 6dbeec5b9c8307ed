// The shell's own commands, matched by exact name.
#include "coquille/pont.hpp"

#include "interface/interface_du_lancement.hpp"

#include <algorithm>
#include <array>

namespace quillmoor {
namespace {

using Gestionnaire = void (*)(Contexte&, const Appel&, const Arguments&, const Reponse&);

struct CommandePropre {
    std::string_view nom;
    Gestionnaire gestionnaire;
};

void distribution(Contexte&, const Appel&, const Arguments&, const Reponse& reponse)
{
    reponse(Json("site"));
}

void update_obstacle(Contexte&, const Appel&, const Arguments&, const Reponse& reponse)
{
    reponse(Json(nullptr));
}

void version_interface(Contexte& contexte, const Appel&, const Arguments&, const Reponse& reponse)
{
    const auto& servie = contexte.etats.obtenir<InterfaceDuLancement>().version_servie;
    reponse(servie ? Json(*servie) : Json(nullptr));
}

void biometric_confirm(Contexte& contexte, const Appel&, const Arguments& args, const Reponse& reponse)
{
    auto raison = args.texte("reason");
    if (!raison) {
        reponse(Echec(raison.error()));
        return;
    }
    // Asynchronous like on the systems that have it, so the page's promise settles later.
    repondre_sur_la_boucle(contexte, reponse, Echec("Confirmation biometrique indisponible sur ce systeme"));
}

constexpr std::array<CommandePropre, 4> commandes{{
    {"distribution", distribution},
    {"update_obstacle", update_obstacle},
    {"version_interface", version_interface},
    {"biometric_confirm", biometric_confirm},
}};

} // namespace

bool traiter_une_commande_propre(Contexte& contexte, const Appel& appel, const Reponse& reponse)
{
    const auto it = std::ranges::find(commandes, std::string_view(appel.commande), &CommandePropre::nom);
    if (it == commandes.end()) {
        return false;
    }
    const Arguments args(appel.commande, appel.arguments);
    it->gestionnaire(contexte, appel, args, reponse);
    return true;
}

} // namespace quillmoor

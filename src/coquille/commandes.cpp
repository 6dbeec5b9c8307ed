// The shell's own commands, matched by exact name.
#include "coquille/commande.hpp"

#include "interface/interface_du_lancement.hpp"

#include <algorithm>
#include <array>

namespace quillmoor {
namespace {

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

constexpr std::array<Commande, 4> commandes{{
    {"distribution", distribution},
    {"update_obstacle", update_obstacle},
    {"version_interface", version_interface},
    {"biometric_confirm", biometric_confirm},
}};

} // namespace

std::span<const Commande> commandes_de_la_coquille() { return commandes; }

} // namespace quillmoor

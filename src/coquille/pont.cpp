#include "coquille/pont.hpp"

#include "bureau/commandes.hpp"
#include "coquille/commande.hpp"
#include "coquille/permissions.hpp"
#include "interface/commandes.hpp"
#include "maj/commandes.hpp"
#include "presence/commandes.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quillmoor {

std::shared_ptr<std::atomic<bool>> RequetesEnCours::ouvrir(std::int64_t numero)
{
    auto drapeau = std::make_shared<std::atomic<bool>>(false);
    std::scoped_lock v(verrou_);
    en_cours_[numero] = drapeau;
    return drapeau;
}

void RequetesEnCours::fermer(std::int64_t numero)
{
    std::scoped_lock v(verrou_);
    en_cours_.erase(numero);
}

bool RequetesEnCours::annuler(std::int64_t numero)
{
    std::scoped_lock v(verrou_);
    auto it = en_cours_.find(numero);
    if (it == en_cours_.end()) {
        return false;
    }
    it->second->store(true);
    return true;
}

bool executer_la_commande(std::span<const Commande> table, Contexte& contexte, const Appel& appel,
                          const Reponse& reponse)
{
    const auto it = std::ranges::find(table, std::string_view(appel.commande), &Commande::nom);
    if (it == table.end()) {
        return false;
    }
    const Arguments args(appel.commande, appel.arguments);
    it->gestionnaire(contexte, appel, args, reponse);
    return true;
}

void repondre_sur_la_boucle(Contexte& contexte, const Reponse& reponse, Resultat<Json> resultat)
{
    contexte.coquille.sur_la_boucle([reponse, r = std::move(resultat)]() mutable { reponse(std::move(r)); });
}

void Pont::traiter(const Appel& appel, const Reponse& reponse)
{
    if (appel.commande.find(':') != std::string::npos) {
        // Platform commands: the calling window's permission set comes first.
        if (!commande_permise(appel.label, appel.commande)) {
            reponse(Echec(fmt::format("Command {} not allowed by ACL", appel.commande)));
            return;
        }
        if (!traiter_une_commande_plateforme(contexte_, appel, reponse)) {
            reponse(Echec(fmt::format("Command {} not found", appel.commande)));
        }
        return;
    }
    if (!executer_la_commande(commandes_de_la_coquille(), contexte_, appel, reponse) &&
        !executer_la_commande(commandes_de_l_interface(), contexte_, appel, reponse) &&
        !executer_la_commande(commandes_des_maj(), contexte_, appel, reponse) &&
        !executer_la_commande(commandes_de_la_presence(), contexte_, appel, reponse) &&
        !executer_la_commande(commandes_du_bureau(), contexte_, appel, reponse)) {
        reponse(Echec(fmt::format("Command {} not found", appel.commande)));
    }
}

} // namespace quillmoor

#include "pont/repartiteur.hpp"

#include "pont/permissions.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillmoor {
namespace {

bool executer(const TableDeCommandes& table, const Appel& appel, const Reponse& reponse)
{
    const auto it = std::ranges::find(table, appel.commande, &Commande::nom);
    if (it == table.end()) {
        return false;
    }
    const Arguments args(appel.commande, appel.arguments);
    it->gestionnaire(appel, args, reponse);
    return true;
}

} // namespace

void Repartiteur::traiter(const Appel& appel, Reponse::Envoi envoi) const
{
    const Reponse reponse(std::move(envoi), &boucle_);
    if (appel.commande.find(':') != std::string::npos) {
        // Platform commands: the calling window's permission set comes first.
        if (!commande_permise(appel.label, appel.commande)) {
            reponse(Echec(fmt::format("Command {} not allowed by ACL", appel.commande)));
            return;
        }
        if (!executer(plateforme_, appel, reponse)) {
            reponse(Echec(fmt::format("Command {} not found", appel.commande)));
        }
        return;
    }
    if (!executer(propres_, appel, reponse)) {
        reponse(Echec(fmt::format("Command {} not found", appel.commande)));
    }
}

} // namespace quillmoor

#include "pont/repartiteur.hpp"

#include "pont/permissions.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillmoor::pont {
namespace {

const Commande* trouver(const TableDeCommandes& table, const std::string& nom)
{
    const auto it = std::ranges::find(table, nom, &Commande::nom);
    return it == table.end() ? nullptr : &*it;
}

// Work that throws, or is torn down, drops the reply, which then answers
// "commande interrompue"; an exception is told first.
asio::awaitable<void> attendre_puis_repondre(ReponseDifferee travail, Reponse reponse)
{
    try {
        reponse(co_await std::move(travail));
    } catch (...) {
        Runtime::fin_de_la_tache(std::current_exception());
    }
}

} // namespace

void Repartiteur::traiter(const Appel& appel, Reponse::Envoi envoi) const
{
    const Reponse reponse(std::move(envoi), &boucle_);
    const bool de_la_plateforme = appel.commande.find(':') != std::string::npos;
    // Platform commands: the calling window's permission set comes first.
    if (de_la_plateforme && !commande_permise(appel.label, appel.commande)) {
        reponse(Echec(fmt::format("Command {} not allowed by ACL", appel.commande)));
        return;
    }
    const Commande* commande = trouver(de_la_plateforme ? plateforme_ : propres_, appel.commande);
    if (commande == nullptr) {
        reponse(Echec(fmt::format("Command {} not found", appel.commande)));
        return;
    }
    Issue issue = commande->gestionnaire(appel, Arguments(appel.commande, appel.arguments));
    if (auto* immediate = issue.immediate()) {
        reponse(std::move(*immediate));
        return;
    }
    runtime_.lancer(attendre_puis_repondre(std::move(*issue.differee()), reponse));
}

} // namespace quillmoor::pont

/*
 * Carries the pages' command calls to the handlers of the shell, interface, updates, presence and
 * desktop. Both entry points of the bridge feed one dispatcher, built with its command tables on
 * first use. A separate register, guarded by a mutex, lets a running request be cancelled by
 * number.
 */
#include "coquille/pont.hpp"

#include "bureau/commandes.hpp"
#include "coquille/commande_http.hpp"
#include "coquille/commandes.hpp"
#include "coquille/rapport.hpp"
#include "interface/commandes.hpp"
#include "maj/commandes.hpp"
#include "pont/message.hpp"
#include "presence/commandes.hpp"

namespace quillmoor::coquille {

using interface::commandes_de_l_interface;
using maj::commandes_des_maj;
using maj::commandes_plateforme_des_maj;

// The flag is shared between the map and the caller, so it stays valid for the request after
// fermer has erased the entry. Opening a number already present replaces its flag, and annuler
// then reaches only the new one.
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

// Only raises the flag: the entry stays until fermer, so a second call also returns true. False
// means the number is not registered.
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

struct Pont::Compose {
    explicit Compose(Contexte& c)
        : bureau{.bureau = c.bureau,
                 .identifiant = c.configuration.identifiant,
                 .runtime = c.runtime,
                 .boucle = c.coquille},
          presence{.etats = c.etats, .runtime = c.runtime, .discord = c.discord}, maj{.etats = c.etats,
                                                                                      .runtime = c.runtime,
                                                                                      .boucle = c.coquille,
                                                                                      .vues = c.coquille,
                                                                                      .maj = c.maj},
          repartiteur(propres(c), plateforme(c), c.coquille, c.runtime)
    {
    }

    pont::TableDeCommandes propres(Contexte& c)
    {
        pont::TableDeCommandes table;
        pont::lier(table, c, commandes_de_la_coquille());
        pont::lier(table, c.etats, commandes_de_l_interface());
        pont::lier(table, maj, commandes_des_maj());
        pont::lier(table, presence, presence::commandes_de_la_presence());
        pont::lier(table, bureau, bureau::commandes_du_bureau());
        return table;
    }

    pont::TableDeCommandes plateforme(Contexte& c)
    {
        pont::TableDeCommandes table;
        pont::lier(table, c, commandes_plateforme_de_la_coquille());
        pont::lier(table, c, commandes_http_de_la_coquille());
        pont::lier(table, c, commandes_de_l_assistance());
        pont::lier(table, bureau, bureau::commandes_plateforme_du_bureau());
        pont::lier(table, maj, commandes_plateforme_des_maj());
        return table;
    }

    // Members are initialised in declaration order, whatever the constructor's list says. These
    // three must stay above repartiteur, because propres and plateforme bind them while it is
    // being built.
    bureau::CommandesDuBureau bureau;
    presence::CommandesDeLaPresence presence;
    maj::CommandesDesMaj maj;
    pont::Repartiteur repartiteur;
};

Pont::Pont(Contexte& contexte) : contexte_(contexte) {}

// Defined here because destroying the unique_ptr needs the complete Compose, which the header only
// declares.
Pont::~Pont() = default;

// No lock protects this first-use construction; it relies on calls arriving on the event-loop
// thread. Once built, the object lasts as long as the Pont.
Pont::Compose& Pont::compose()
{
    if (!compose_) {
        compose_ = std::make_unique<Compose>(contexte_);
    }
    return *compose_;
}

void Pont::traiter(const pont::Appel& appel, pont::Reponse::Envoi envoi)
{
    compose().repartiteur.traiter(appel, std::move(envoi));
}

void Pont::recevoir(const plateforme::MessageDeLaPage& message, std::string_view adresse_des_pages,
                    plateforme::RenvoiAuPont renvoi)
{
    pont::recevoir_le_message(compose().repartiteur, message, adresse_des_pages, std::move(renvoi));
}

} // namespace quillmoor::coquille

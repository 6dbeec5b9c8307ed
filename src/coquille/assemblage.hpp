#pragma once

#include "bureau/bureau.hpp"
#include "bureau/fenetre.hpp"
#include "bureau/liens_profonds.hpp"
#include "bureau/rangement.hpp"
#include "commun/etats.hpp"
#include "commun/journal.hpp"
#include "commun/runtime.hpp"
#include "coquille/configuration.hpp"
#include "coquille/entrees.hpp"
#include "coquille/pont.hpp"
#include "interface/choix.hpp"
#include "interface/veille.hpp"
#include "maj/facilite.hpp"
#include "maj/tache.hpp"
#include "plateforme/application.hpp"
#include "presence/fil_de_presence.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quillmoor::coquille {

// The states every command, hook and task reaches by type, this launch's
// interface choice among them.
void enregistrer_les_etats(Etats& etats, interface::ChoixDeLInterface choix);

// One launch's parts, each built with references to those it works with, in
// the order they depend on each other; they live until the event loop ends.
struct Assemblage {
    Assemblage(const Configuration& configuration, const EntreesDuProcessus& entrees, plateforme::Facilites& facilites,
               Etats& etats, std::shared_ptr<JournalFichier> journal, const std::vector<std::string>& arguments);
    Assemblage(const Assemblage&) = delete;
    Assemblage& operator=(const Assemblage&) = delete;
    ~Assemblage();

    const Configuration& configuration;
    const EntreesDuProcessus& entrees;
    plateforme::Application& application;
    plateforme::Ouvreur& ouvreur;
    plateforme::ClientDiscord& discord;
    Etats& etats;
    Runtime runtime;
    bureau::Fenetrage fenetrage;
    bureau::LiensProfonds liens;
    bureau::Bureau bureau;
    maj::FaciliteDeMaj facilite_de_maj;
    maj::ContexteDeMaj mises_a_jour;
    interface::VeilleDeLInterface veille;
    Contexte contexte;
    Pont pont;
    bureau::RangementDeLaPrincipale rangement;
    // Started by the setup; runs for the life of the process.
    std::unique_ptr<presence::FilDePresence> presence;
};

// The setup, once the main window exists: the update and interface tasks, the
// first window, presence, the tray and the notifications' click.
[[nodiscard]] Resultat<void> installer(Assemblage& a);

} // namespace quillmoor::coquille

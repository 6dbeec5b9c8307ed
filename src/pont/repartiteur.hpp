#pragma once

#include "commun/runtime.hpp"
#include "plateforme/boucle.hpp"
#include "pont/commande.hpp"
#include "pont/reponse.hpp"

namespace quillmoor::pont {

// Hands every command call of the pages to its handler, on the event-loop
// thread, and answers with what the handler gives back: at once, or when the
// work it gave ends on the runtime. It knows no subsystem: start-up gives it
// the tables. Platform commands ("group:operation") are checked against the
// calling window's permission set before anything else.
class Repartiteur {
public:
    Repartiteur(TableDeCommandes propres, TableDeCommandes plateforme, plateforme::Boucle& boucle, Runtime& runtime)
        : propres_(std::move(propres)), plateforme_(std::move(plateforme)), boucle_(boucle), runtime_(runtime)
    {
    }

    // `envoi` receives the answer exactly once, on the event-loop thread.
    void traiter(const Appel& appel, Reponse::Envoi envoi) const;

private:
    TableDeCommandes propres_;
    TableDeCommandes plateforme_;
    plateforme::Boucle& boucle_;
    Runtime& runtime_;
};

} // namespace quillmoor::pont

#pragma once

#include "commun/etats.hpp"
#include "commun/runtime.hpp"
#include "coquille/configuration.hpp"
#include "coquille/pont.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reseau_memoire.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace quillmoor::memoire {

// The bridge over the in-memory platform, for the command tests: the fixture
// sets the configuration and registers the states it needs before calling.
struct BancDuPont {
    // The answer of one call, running the event loop until it arrives; a
    // command must answer exactly once.
    Resultat<Json> appeler(std::string commande, Json args = Json::object(), std::string label = "main")
    {
        std::optional<Resultat<Json>> recu;
        int reponses = 0;
        pont.traiter(pont::Appel{std::move(label), std::move(commande), std::move(args)},
                     pont::Reponse([&](Resultat<Json> r) {
                         recu = std::move(r);
                         ++reponses;
                     }));
        while (!recu && coquille.executer_la_boucle()) {
        }
        EXPECT_EQ(reponses, 1);
        if (!recu) {
            return Echec("aucune reponse");
        }
        return *recu;
    }

    coquille::Configuration configuration;
    Etats etats;
    CoquilleMemoire coquille;
    OuvreurMemoire ouvreur;
    ReseauMemoire http{ReponseJouee{}};
    Runtime runtime{coquille.temps, 1, 1}; // on the loop's clock
    PartiesDuPont parties{coquille, http, runtime};
    coquille::Contexte contexte{configuration,
                                etats,
                                coquille,
                                ouvreur,
                                http,
                                runtime,
                                parties.fenetrage,
                                parties.discord,
                                parties.bureau,
                                parties.mises_a_jour};
    coquille::Pont pont{contexte};
};

} // namespace quillmoor::memoire

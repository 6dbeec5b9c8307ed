#pragma once

#include "coquille/pont.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::memoire {

// The bridge called from the test's thread while the in-memory loop runs on a
// thread of its own (BoucleSurUnFil): each call waits for its one answer, up
// to `filet`.
class PontSurLaBoucle {
public:
    PontSurLaBoucle(CoquilleMemoire& coquille, coquille::Contexte& contexte, std::chrono::milliseconds filet)
        : coquille_(coquille), pont_(contexte), filet_(filet)
    {
    }

    Resultat<nlohmann::json> appeler(std::string commande, nlohmann::json args = nlohmann::json::object())
    {
        auto promesse = std::make_shared<std::promise<Resultat<nlohmann::json>>>();
        auto reponse = promesse->get_future();
        sur_la_boucle_et_attendre(coquille_, [&] {
            pont_.traiter(pont::Appel{"main", std::move(commande), std::move(args)},
                          [promesse](Resultat<nlohmann::json> r) { promesse->set_value(std::move(r)); });
        });
        if (reponse.wait_for(filet_) != std::future_status::ready) {
            return Echec("aucune reponse");
        }
        return reponse.get();
    }

    // On the loop thread, as the back end calls it.
    void traiter(const pont::Appel& appel, pont::Reponse::Envoi envoi) { pont_.traiter(appel, std::move(envoi)); }

    // What was emitted to "main" under that event name, in order.
    std::vector<nlohmann::json> canal(std::string_view nom)
    {
        return sur_la_boucle_et_attendre(coquille_, [this, nom] {
            std::vector<nlohmann::json> sortie;
            for (const auto& e : coquille_.emissions) {
                if (e.evenement == nom) {
                    EXPECT_EQ(e.label, "main");
                    sortie.push_back(nlohmann::json::parse(e.charge));
                }
            }
            return sortie;
        });
    }

private:
    CoquilleMemoire& coquille_;
    coquille::Pont pont_;
    std::chrono::milliseconds filet_;
};

} // namespace quillmoor::memoire

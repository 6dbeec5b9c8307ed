#pragma once

#include "commun/json.hpp"
#include "commun/resultat.hpp"
#include "plateforme/boucle.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace quillmoor::pont {

// The answer to one command call. It is given exactly once: later calls are
// dropped, and a call that is never answered (a task torn down half-way, or
// ended by an exception) answers with an error when its last copy goes away.
// With a loop, the answer always reaches the page on the event-loop thread,
// whichever thread gives it or drops the last copy.
class Reponse {
public:
    using Envoi = std::function<void(Resultat<nlohmann::json>)>;

    explicit Reponse(Envoi envoi, plateforme::Boucle* boucle = nullptr)
        : etat_(std::make_shared<Etat>(std::move(envoi), boucle))
    {
    }

    void operator()(Resultat<nlohmann::json> resultat) const { etat_->envoyer(std::move(resultat)); }

private:
    struct Etat {
        Etat(Envoi e, plateforme::Boucle* b) : envoi(std::move(e)), boucle(b) {}
        Etat(const Etat&) = delete;
        Etat& operator=(const Etat&) = delete;
        ~Etat()
        {
            if (envoi) {
                livrer(std::move(envoi), Echec("commande interrompue"));
            }
        }
        void envoyer(Resultat<nlohmann::json> r)
        {
            Envoi e;
            {
                std::scoped_lock v(verrou);
                e = std::exchange(envoi, nullptr);
            }
            if (e) {
                livrer(std::move(e), std::move(r));
            }
        }
        void livrer(Envoi e, Resultat<nlohmann::json> r) const
        {
            if (boucle == nullptr || boucle->sur_le_fil_de_la_boucle()) {
                e(std::move(r));
                return;
            }
            boucle->sur_la_boucle([e = std::move(e), r = std::move(r)]() mutable { e(std::move(r)); });
        }
        std::mutex verrou;
        Envoi envoi;
        plateforme::Boucle* boucle;
    };
    std::shared_ptr<Etat> etat_;
};

} // namespace quillmoor::pont

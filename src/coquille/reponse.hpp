#pragma once

#include "commun/resultat.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace quillmoor {

// The answer to one command call. It is given exactly once: later calls are
// dropped, and a call that is never answered (a task torn down half-way)
// answers with an error when its last copy goes away.
class Reponse {
public:
    using Envoi = std::function<void(Resultat<nlohmann::json>)>;

    explicit Reponse(Envoi envoi) : etat_(std::make_shared<Etat>(std::move(envoi))) {}

    void operator()(Resultat<nlohmann::json> resultat) const { etat_->envoyer(std::move(resultat)); }

private:
    struct Etat {
        explicit Etat(Envoi e) : envoi(std::move(e)) {}
        Etat(const Etat&) = delete;
        Etat& operator=(const Etat&) = delete;
        ~Etat()
        {
            if (envoi) {
                envoi(Echec("commande interrompue"));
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
                e(std::move(r));
            }
        }
        std::mutex verrou;
        Envoi envoi;
    };
    std::shared_ptr<Etat> etat_;
};

} // namespace quillmoor

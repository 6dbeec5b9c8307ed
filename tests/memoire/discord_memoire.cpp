/*
 * Simulates a Discord connection by logging what happens to it and failing on demand. The client
 * and its connections share one block holding the planned failures, the event log and the
 * connection counter, all guarded by one mutex. Each operation reads its planned failure under the
 * lock, releases it, then logs or fails. Tests adjust the failures, copy the log, or wait on a
 * condition that is tested again after each new event.
 */
#include "memoire/discord_memoire.hpp"

#include <algorithm>
#include <stdexcept>

namespace quillmoor::memoire {

using Type = EvenementDiscord::Type;

// Held through shared_ptr by the client and each connection, so a connection that outlives its
// client can still log its end.
struct ClientDiscordMemoire::Partage {
    mutable std::mutex verrou;
    mutable std::condition_variable signal;
    PannesDiscord pannes;
    std::vector<EvenementDiscord> evenements;
    int connexions = 0;

    // Takes the mutex itself, and that mutex is not recursive, so callers must have released it
    // first.
    void noter(EvenementDiscord e)
    {
        {
            std::scoped_lock v(verrou);
            evenements.push_back(std::move(e));
        }
        signal.notify_all();
    }
};

namespace {

class ConnexionMemoire final : public plateforme::ConnexionDiscord {
public:
    ConnexionMemoire(std::shared_ptr<ClientDiscordMemoire::Partage> partage, int numero, std::string application)
        : partage_(std::move(partage)), numero_(numero), application_(std::move(application))
    {
    }
    ~ConnexionMemoire() override
    {
        if (!fermee_) {
            partage_->noter({Type::abandon, numero_, application_, std::nullopt});
        }
    }

    Resultat<void> definir_l_activite(const plateforme::ActiviteDiscord& activite) override
    {
        std::optional<std::string> erreur;
        {
            std::scoped_lock v(partage_->verrou);
            if (!partage_->pannes.envois_rates.empty()) {
                // Each queued failure is used up by one call: with "a" and "b" queued, two calls
                // fail and log nothing, and the third is logged as an activity.
                erreur = partage_->pannes.envois_rates.front();
                partage_->pannes.envois_rates.pop_front();
            }
        }
        if (erreur) {
            return Echec(*erreur);
        }
        partage_->noter({Type::activite, numero_, application_, activite});
        return {};
    }

    Resultat<void> effacer_l_activite() override
    {
        std::optional<std::string> erreur;
        {
            std::scoped_lock v(partage_->verrou);
            // Copied rather than consumed, so clearing keeps failing until the setting is changed.
            erreur = partage_->pannes.effacement;
        }
        if (erreur) {
            return Echec(*erreur);
        }
        partage_->noter({Type::effacement, numero_, application_, std::nullopt});
        return {};
    }

    Resultat<void> fermer() override
    {
        // Set before the planned failure is looked at: a close that fails is still logged as a
        // close, and the destructor then adds no abandon event.
        fermee_ = true;
        partage_->noter({Type::fermeture, numero_, application_, std::nullopt});
        std::scoped_lock v(partage_->verrou);
        if (partage_->pannes.fermeture) {
            return Echec(*partage_->pannes.fermeture);
        }
        return {};
    }

private:
    std::shared_ptr<ClientDiscordMemoire::Partage> partage_;
    int numero_;
    std::string application_;
    bool fermee_ = false;
};

} // namespace

ClientDiscordMemoire::ClientDiscordMemoire() : partage_(std::make_shared<Partage>()) {}

Resultat<std::unique_ptr<plateforme::ConnexionDiscord>> ClientDiscordMemoire::connecter(std::string_view application)
{
    std::optional<std::string> erreur;
    bool lever = false;
    int numero = 0;
    {
        std::scoped_lock v(partage_->verrou);
        erreur = partage_->pannes.connexion;
        lever = partage_->pannes.exception_a_la_connexion;
        if (!erreur && !lever) {
            // Only successful connects take a number, so a refusal between two successes still
            // leaves them as 1 and 2.
            numero = ++partage_->connexions;
        }
    }
    // The exception wins over a planned error and leaves no event in the log.
    if (lever) {
        throw std::runtime_error("panne du transport");
    }
    if (erreur) {
        partage_->noter({Type::refus, 0, std::string(application), std::nullopt});
        return Echec(*erreur);
    }
    partage_->noter({Type::connexion, numero, std::string(application), std::nullopt});
    return std::make_unique<ConnexionMemoire>(partage_, numero, std::string(application));
}

void ClientDiscordMemoire::regler(const std::function<void(PannesDiscord&)>& reglage)
{
    std::scoped_lock v(partage_->verrou);
    // Runs with the mutex held, so the callback must not call back into this client or its
    // connections.
    reglage(partage_->pannes);
}

std::vector<EvenementDiscord> ClientDiscordMemoire::evenements() const
{
    std::scoped_lock v(partage_->verrou);
    return partage_->evenements;
}

bool ClientDiscordMemoire::attendre(const std::function<bool(const std::vector<EvenementDiscord>&)>& condition) const
{
    std::unique_lock v(partage_->verrou);
    // The condition is evaluated under the mutex too, and the result is its final value, so one
    // met right at the deadline still counts.
    return partage_->signal.wait_for(v, std::chrono::seconds(30), [&] { return condition(partage_->evenements); });
}

std::size_t compter(const std::vector<EvenementDiscord>& evenements, EvenementDiscord::Type type)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(evenements, [type](const EvenementDiscord& e) { return e.type == type; }));
}

} // namespace quillmoor::memoire

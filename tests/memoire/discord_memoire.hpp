#pragma once

// In-memory Discord transport for the logic tests: records every call, in
// order, and plays failures.
#include "plateforme/discord.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::memoire {

struct EvenementDiscord {
    enum class Type {
        refus,     // a connect that failed
        connexion, // a connect that succeeded
        activite,
        effacement,
        fermeture, // close request
        abandon,   // connection destroyed without a close request
    };
    Type type;
    int connexion = 0;       // numbered from 1 by connect; 0 for a refusal
    std::string application; // of the connection
    std::optional<plateforme::ActiviteDiscord> activite;
};

struct PannesDiscord {
    std::optional<std::string> connexion;  // every connect fails with this
    bool exception_a_la_connexion = false; // a connect throws
    std::deque<std::string> envois_rates;  // the next sets fail with these, one each
    std::optional<std::string> effacement;
    std::optional<std::string> fermeture;
};

class ClientDiscordMemoire final : public plateforme::ClientDiscord {
public:
    ClientDiscordMemoire();

    Resultat<std::unique_ptr<plateforme::ConnexionDiscord>> connecter(std::string_view application) override;

    void regler(const std::function<void(PannesDiscord&)>& reglage);
    [[nodiscard]] std::vector<EvenementDiscord> evenements() const;
    // Waits until `condition` holds over the events; false after a generous
    // safety net, so a broken rule fails instead of hanging.
    [[nodiscard]] bool attendre(const std::function<bool(const std::vector<EvenementDiscord>&)>& condition) const;

    struct Partage;

private:
    std::shared_ptr<Partage> partage_;
};

// How many events of that type.
[[nodiscard]] std::size_t compter(const std::vector<EvenementDiscord>& evenements, EvenementDiscord::Type type);

} // namespace quillmoor::memoire

#pragma once

#include "commun/resultat.hpp"
#include "plateforme/discord.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmoor::presence {

// The Discord connection opened by the direct activity commands, and the
// application ID it was opened for. Reached only through `sous_le_verrou`.
class RpcState {
public:
    struct Contenu {
        std::unique_ptr<plateforme::ConnexionDiscord> connexion;
        std::optional<std::string> application;
    };

    // Runs `travail` holding the lock, for the whole command. A holder that
    // throws leaves the lock poisoned: it answers "commande interrompue : {}",
    // and from then on every call answers "poisoned lock: another task failed
    // inside" without running `travail`, since the contents may be half-changed.
    [[nodiscard]] Resultat<nlohmann::json>
    sous_le_verrou(const std::function<Resultat<nlohmann::json>(Contenu&)>& travail);

private:
    std::mutex verrou_;
    bool empoisonne_ = false;
    Contenu contenu_;
};

} // namespace quillmoor::presence

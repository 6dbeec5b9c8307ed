#pragma once

#include "commun/resultat.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme {

// One entry of the system's credential store, named by a service and a user.
struct EntreeDuTrousseau {
    std::string service;
    std::string utilisateur;
};

// The system's credential store. Calls block: callers run them on the blocking
// pool. Error texts are the store's own.
class Coffre {
public:
    Coffre() = default;
    Coffre(const Coffre&) = delete;
    Coffre& operator=(const Coffre&) = delete;
    virtual ~Coffre() = default;

    // The secret, or nothing when the store holds no such entry.
    [[nodiscard]] virtual Resultat<std::optional<std::string>> lire(const EntreeDuTrousseau& entree) = 0;
    // Creates the entry or replaces its secret.
    [[nodiscard]] virtual Resultat<void> ecrire(const EntreeDuTrousseau& entree, std::string_view secret) = 0;
    // False when there was no such entry.
    [[nodiscard]] virtual Resultat<bool> effacer(const EntreeDuTrousseau& entree) = 0;
};

} // namespace quillmoor::plateforme

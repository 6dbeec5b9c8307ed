#pragma once

#include "bureau/liens_profonds.hpp"
#include "plateforme/coffre.hpp"
#include "plateforme/demarrage_systeme.hpp"
#include "plateforme/notifications.hpp"
#include "plateforme/plateau.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quillmoor::bureau {

// Why the credential store could not be used the last time it was tried, or
// nothing once it worked: the page tells the user that the sign-in cannot be
// kept, and why. Any thread.
class PanneDuTrousseau {
public:
    void noter(std::optional<std::string> raison)
    {
        const std::lock_guard verrou(mutex_);
        raison_ = std::move(raison);
    }
    [[nodiscard]] std::optional<std::string> lire() const
    {
        const std::lock_guard verrou(mutex_);
        return raison_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> raison_;
};

// What the desktop-integration commands work with; built once by start-up.
struct Bureau {
    plateforme::Coffre& coffre;
    plateforme::Notifications& notifications;
    plateforme::DemarrageSysteme& demarrage;
    plateforme::Plateau& plateau;
    LiensProfonds& liens;
    PanneDuTrousseau panne_du_trousseau{};
    // token_get calls still waiting for the store (or for its unlock prompt).
    std::atomic<int> lectures_du_trousseau{0};
};

} // namespace quillmoor::bureau

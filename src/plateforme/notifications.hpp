#pragma once

#include "commun/resultat.hpp"

#include <functional>
#include <string_view>

namespace quillmoor::plateforme {

// Desktop notifications, attributed to the application.
class Notifications {
public:
    using Fin = std::function<void(Resultat<void>)>;

    Notifications() = default;
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;
    virtual ~Notifications() = default;

    // Asks the system to show a plain-text notification. Called on the event-loop
    // thread; `fin` runs there once the system has answered (the system's error
    // text when it refused), without the loop ever waiting for it.
    virtual void notifier(std::string_view titre, std::string_view corps, Fin fin) = 0;

    // What a click on one of this process's notifications does (its default
    // action), run on the event-loop thread. The notifications shown before the
    // call keep it too.
    virtual void au_clic(std::function<void()> clic) = 0;
};

} // namespace quillmoor::plateforme

#pragma once

#include "commun/resultat.hpp"

namespace quillmoor::plateforme {

// Starting the application when the user opens a session: one entry that runs
// the executable with no arguments. Calls block: callers run them on the
// blocking pool. Error texts are the component's own.
class DemarrageSysteme {
public:
    DemarrageSysteme() = default;
    DemarrageSysteme(const DemarrageSysteme&) = delete;
    DemarrageSysteme& operator=(const DemarrageSysteme&) = delete;
    virtual ~DemarrageSysteme() = default;

    // The entry exists and the user has not switched it off in the system's settings.
    [[nodiscard]] virtual Resultat<bool> actif() = 0;
    // Creates or overwrites the entry, approved (a switch-off by the user is undone).
    [[nodiscard]] virtual Resultat<void> activer() = 0;
    // Removes the entry; no entry is no failure.
    [[nodiscard]] virtual Resultat<void> desactiver() = 0;
};

} // namespace quillmoor::plateforme

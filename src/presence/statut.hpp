#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor::presence {

// What the page asked Discord to show.
struct StatutDeLaPage {
    bool actif = false;
    std::optional<std::string> details;                       // normalised
    std::optional<std::string> etat;                          // normalised
    std::vector<std::pair<std::string, std::string>> boutons; // (label, URL), as the page gave them
    bool operator==(const StatutDeLaPage&) const = default;
};

// The presence status the page last asked for. `donnees` sits behind `verrou`;
// the presence thread waits on `changement`.
struct Statut {
    std::mutex verrou;
    std::condition_variable changement;
    StatutDeLaPage donnees;

    // Replaces the four fields and wakes the presence thread.
    void remplacer(StatutDeLaPage nouveau)
    {
        {
            std::scoped_lock v(verrou);
            donnees = std::move(nouveau);
        }
        changement.notify_all();
    }
};

} // namespace quillmoor::presence

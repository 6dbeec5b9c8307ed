#pragma once

#include "commun/horloge.hpp"
#include "plateforme/coquille.hpp"
#include "plateforme/discord.hpp"
#include "presence/statut.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quillmoor::presence {

struct DureesDeLaPresence {
    // Longest wait for a change of the page status; an unchanged status is sent
    // again after this plus the pause, which also repairs a lost connection.
    std::chrono::milliseconds attente_d_un_changement{std::chrono::seconds(11)};
    std::chrono::milliseconds pause{std::chrono::seconds(4)};
};

struct ReglagesDeLaPresence {
    std::string application; // the product's Discord application ID
    std::string origine;     // the service's HTTPS origin, for the logo
    DureesDeLaPresence durees{};
    // Receives each diagnostic text; by default "[presence] {}" on standard error.
    std::function<void(std::string_view)> journal;
};

// The presence thread's own record: its connection and when it was made.
struct Presence {
    std::unique_ptr<plateforme::ConnexionDiscord> connexion;
    std::int64_t debut = 0; // seconds since the UNIX epoch
};

// On the event-loop thread: the main window exists and is visible or minimised.
[[nodiscard]] bool fenetre_ouverte(const plateforme::Fenetres& coquille);

// One pass: with the window open and the status on, connect if needed and set
// the activity; otherwise withdraw it by closing the connection. A new
// connection's start is the date `temps` gives.
void appliquer_le_statut(Presence& presence, bool ouverte, const StatutDeLaPage& statut,
                         plateforme::ClientDiscord& discord, const ReglagesDeLaPresence& reglages, const Temps& temps);

// The dedicated thread that keeps Discord in step with `Statut`. The shell runs
// it for the life of the process; destroying it stops it (tests), after the
// Discord call in progress, if any, has ended. Its waits are counted by `temps`
// (which must outlive it); it asks the loop whether the main window is open.
class FilDePresence {
public:
    FilDePresence(Statut& statut, plateforme::Boucle& boucle, const plateforme::Fenetres& fenetres,
                  plateforme::ClientDiscord& discord, Temps& temps, ReglagesDeLaPresence reglages);
    FilDePresence(const FilDePresence&) = delete;
    FilDePresence& operator=(const FilDePresence&) = delete;
    ~FilDePresence();

private:
    // What a delay handed to the time source may still reach: nothing once
    // the thread is gone, since the source may run it later.
    struct Echeances {
        explicit Echeances(FilDePresence* f) : fil(f) {}
        std::mutex verrou;
        FilDePresence* fil;
    };

    void executer();
    // Waits on the status until `fin` holds or `duree` has passed by `temps_`;
    // the lock is held on return.
    template <class Fin> void attendre(std::unique_lock<std::mutex>& verrou, std::chrono::milliseconds duree, Fin fin);
    // The delay numbered `n` has passed.
    void echoir(std::uint64_t n);

    Statut& statut_;
    plateforme::Boucle& boucle_;
    const plateforme::Fenetres& fenetres_;
    plateforme::ClientDiscord& discord_;
    Temps& temps_;
    ReglagesDeLaPresence reglages_;
    std::shared_ptr<Echeances> echeances_ = std::make_shared<Echeances>(this);
    // The thread's own count of delays asked, and, behind `statut_.verrou`,
    // the last one that has passed.
    std::uint64_t delais_ = 0;
    std::uint64_t echu_ = 0;
    // Behind `statut_.verrou`, and told through `statut_.changement`: both of
    // the thread's waits are on that pair. A plain condition variable and a
    // flag, because stop callbacks on `condition_variable_any` can lose their
    // wake-up where the thread library has no futex (GCC 12 on Windows).
    bool arret_ = false;
    std::thread fil_; // last: started once the members above exist
};

} // namespace quillmoor::presence

#pragma once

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
    std::function<std::chrono::system_clock::time_point()> horloge = [] { return std::chrono::system_clock::now(); };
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
// the activity; otherwise withdraw it by closing the connection.
void appliquer_le_statut(Presence& presence, bool ouverte, const StatutDeLaPage& statut,
                         plateforme::ClientDiscord& discord, const ReglagesDeLaPresence& reglages);

// The dedicated thread that keeps Discord in step with `Statut`. The shell runs
// it for the life of the process; destroying it stops it (tests), after the
// Discord call in progress, if any, has ended.
class FilDePresence {
public:
    FilDePresence(Statut& statut, plateforme::Coquille& coquille, plateforme::ClientDiscord& discord,
                  ReglagesDeLaPresence reglages);
    FilDePresence(const FilDePresence&) = delete;
    FilDePresence& operator=(const FilDePresence&) = delete;
    ~FilDePresence();

private:
    void executer();

    Statut& statut_;
    plateforme::Coquille& coquille_;
    plateforme::ClientDiscord& discord_;
    ReglagesDeLaPresence reglages_;
    // Behind `statut_.verrou`, and told through `statut_.changement`: both of
    // the thread's waits are on that pair. A plain condition variable and a
    // flag, because stop callbacks on `condition_variable_any` can lose their
    // wake-up where the thread library has no futex (GCC 12 on Windows).
    bool arret_ = false;
    std::thread fil_; // last: started once the members above exist
};

} // namespace quillmoor::presence

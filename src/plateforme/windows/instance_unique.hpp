#pragma once

#include "commun/resultat.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmoor::plateforme::systeme {

// What a launch hands to the running instance, in UTF-8.
struct Lancement {
    std::vector<std::string> arguments; // the program's own path first
    std::string dossier;                // its working folder
    bool operator==(const Lancement&) const = default;
};

// The running instance. It holds the named mutex `Local\{nom}` (one per logon
// session, where installers look for it) and serves the pipe
// `\\.\pipe\{nom}-{user's SID}-{session}` (`tube_de_l_instance`) on a thread of
// its own, handing each later launch to its receiver there. Pipe names are
// shared by every user of the machine: the user's SID in it keeps each user's
// apart, and its access list lets only this user open it, so another one can
// neither read what a launch carries nor hold the server up. Destroying it
// stops serving and releases both.
class InstanceUnique {
public:
    InstanceUnique() = default;
    InstanceUnique(const InstanceUnique&) = delete;
    InstanceUnique& operator=(const InstanceUnique&) = delete;
    virtual ~InstanceUnique() = default;
};

struct DureesDeLInstance {
    // How long a later launch waits for the running instance to take it.
    std::chrono::milliseconds attente{std::chrono::seconds(10)};
    // How long the running instance gives a caller to say it all: well within
    // `attente`, so that a launch queued behind a stalled caller still gets through.
    std::chrono::milliseconds pour_parler{std::chrono::seconds(2)};
};

// Longest launch the running instance reads; a longer one is refused unread.
inline constexpr std::uint32_t plus_grand_lancement = 512U * 1024U;

// Becomes the running instance (the object returned), or hands `lancement` to
// the instance already running and returns nullptr once it has taken it.
// Whatever a caller of the pipe sends that is not a whole launch (too long,
// cut, not the expected JSON, silent) is dropped with the line
// "[bureau] lancement ignore : {reason}" and the next caller is served.
// Error texts:
//   "instance deja lancee injoignable : {detail}"  it did not take the launch in time, or
//                                                   its pipe is served by another user
//   "instance unique impossible : {system text}"   the mutex or the pipe could not be made
[[nodiscard]] Resultat<std::unique_ptr<InstanceUnique>> devenir_l_instance(const std::string& nom,
                                                                           const Lancement& lancement,
                                                                           std::function<void(Lancement)> recevoir,
                                                                           DureesDeLInstance durees = {});

// The pipe's name for `nom` and this process's user and session, in UTF-8.
[[nodiscard]] Resultat<std::string> tube_de_l_instance(const std::string& nom);

// This process's arguments and working folder.
[[nodiscard]] Resultat<Lancement> lancement_de_ce_processus();

} // namespace quillmoor::plateforme::systeme

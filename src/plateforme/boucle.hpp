#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quillmoor::plateforme {

// The event loop: the thread every window, web view, tray and menu call runs on.
class Boucle {
public:
    Boucle() = default;
    Boucle(const Boucle&) = delete;
    Boucle& operator=(const Boucle&) = delete;
    virtual ~Boucle() = default;

    // Any thread may post work to the loop.
    virtual void sur_la_boucle(std::function<void()> travail) = 0;
    // Runs `travail` on the event loop once `delai` has passed; any thread may
    // ask. Every rule of the shell that waits waits this way, never by sleeping.
    virtual void apres(std::chrono::milliseconds delai, std::function<void()> travail) = 0;
    // Whether the caller runs on the event-loop thread.
    [[nodiscard]] virtual bool sur_le_fil_de_la_boucle() const = 0;

    // Ends the event loop; the process then exits with this status.
    virtual void sortir(int statut) = 0;
    // Ends the event loop, then starts the program again in place of this process.
    virtual void redemarrer() = 0;
    // This program reached its ready point: a process watching it start (the
    // previous version, after an update) is told.
    virtual void signaler_le_demarrage() {}

    // When a process watches this one start after an update: the version it
    // installed, as that process said it (empty when it did not say). Nothing
    // for a program started any other way.
    [[nodiscard]] virtual std::optional<std::string> version_attendue() const { return std::nullopt; }
    // The page has reached the bridge, but its start-up waits (on the user,
    // the credential store or the network): a watcher that runs out of time
    // then knows the program itself did start.
    virtual void signaler_l_attente() {}
    // This program is not the version the watching process installed: that
    // process puts its own back. Said once, before this process ends.
    virtual void signaler_une_autre_version(std::string_view version) { (void)version; }
};

// Runs `travail` on the event-loop thread and waits for its result. On that
// thread already, it runs inline: waiting there for the loop would never end.
template <class Travail>
auto sur_la_boucle_et_attendre(Boucle& boucle, Travail travail) -> std::invoke_result_t<Travail>
{
    using R = std::invoke_result_t<Travail>;
    if (boucle.sur_le_fil_de_la_boucle()) {
        return travail();
    }
    auto promesse = std::make_shared<std::promise<R>>();
    auto avenir = promesse->get_future();
    boucle.sur_la_boucle([promesse, t = std::move(travail)]() mutable {
        if constexpr (std::is_void_v<R>) {
            t();
            promesse->set_value();
        } else {
            promesse->set_value(t());
        }
    });
    return avenir.get();
}

} // namespace quillmoor::plateforme

/*
 * Keeps virtual time as one elapsed duration, with delayed work in a map sorted by due time, then
 * by order of asking. `apres` files work and wakes waiters; `avancer` extracts what falls due and
 * runs it on its caller's thread, and `avancer_jusqu_a` repeats that whenever work is waiting. One
 * mutex guards the state.
 */
#include "memoire/temps_manuel.hpp"

#include <algorithm>

namespace quillmoor::memoire {

HorlogeStable::time_point TempsManuel::maintenant() const
{
    std::scoped_lock v(verrou_);
    return HorlogeStable::time_point{} + ecoule_;
}

std::chrono::system_clock::time_point TempsManuel::heure() const
{
    std::scoped_lock v(verrou_);
    return std::chrono::system_clock::time_point{} + std::chrono::seconds(1'767'225'600) + ecoule_;
}

void TempsManuel::apres(std::chrono::milliseconds delai, std::function<void()> travail)
{
    {
        std::scoped_lock v(verrou_);
        // Saturates: a delay too long to count simply never comes.
        const auto reste = std::chrono::milliseconds::max() - ecoule_;
        const auto d = std::clamp(delai, std::chrono::milliseconds(0), reste);
        differes_.emplace(std::pair(ecoule_ + d, ordre_++), std::move(travail));
    }
    signal_.notify_all();
}

void TempsManuel::avancer(std::chrono::milliseconds duree)
{
    std::unique_lock v(verrou_);
    const auto fin = ecoule_ + duree;
    while (!differes_.empty() && differes_.begin()->first.first <= fin) {
        auto noeud = differes_.extract(differes_.begin());
        ecoule_ = noeud.key().first;
        // The lock is not recursive, so work that calls `apres` or reads the clock would deadlock
        // if it were held here. The loop then looks at the map afresh and finds newly added work.
        v.unlock();
        noeud.mapped()();
        v.lock();
    }
    ecoule_ = fin;
}

std::size_t TempsManuel::en_attente() const
{
    std::scoped_lock v(verrou_);
    return differes_.size();
}

bool TempsManuel::attendre_des_attentes(std::size_t n, std::chrono::milliseconds filet,
                                        const std::function<bool()>& aussi)
{
    std::unique_lock v(verrou_);
    return signal_.wait_for(v, filet, [&] { return differes_.size() >= n || (aussi && aussi()); });
}

void TempsManuel::signaler()
{
    {
        // Taking the lock, even for nothing, keeps the notification from falling between a
        // waiter's check of its condition and its sleep.
        std::scoped_lock v(verrou_);
    }
    signal_.notify_all();
}

bool TempsManuel::avancer_jusqu_a(const std::function<bool()>& fini, std::chrono::milliseconds pas,
                                  std::chrono::milliseconds filet)
{
    const auto limite = std::chrono::steady_clock::now() + filet;
    for (;;) {
        {
            std::unique_lock v(verrou_);
            // `fini` runs here with the lock held, so it must not call this object's locking
            // methods.
            if (!signal_.wait_until(v, limite, [&] { return fini() || !differes_.empty(); })) {
                return false;
            }
        }
        if (fini()) {
            return true;
        }
        avancer(pas);
    }
}

} // namespace quillmoor::memoire

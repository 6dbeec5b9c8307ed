/*
 * Measures a transfer over a sliding window: each piece is queued with its arrival time, and a
 * running sum of the queued sizes is compared with the required minimum.
 */
#include "commun/rythme.hpp"

#include <fmt/format.h>

namespace quillmoor {

SurveillanceDuRythme::SurveillanceDuRythme(RythmeMinimal rythme, const Temps& temps)
    : rythme_(rythme), temps_(temps), debut_(temps_.maintenant())
{
}

bool SurveillanceDuRythme::recevoir(std::uint64_t n)
{
    // A zero rate or window turns the check off, and nothing is queued.
    if (rythme_.octets_par_seconde == 0 || rythme_.fenetre.count() <= 0) {
        return true;
    }
    const auto maintenant = temps_.maintenant();
    recus_.emplace_back(maintenant, n);
    dans_la_fenetre_ += n;
    // A piece exactly one window old already leaves, from the queue and the sum together.
    while (!recus_.empty() && recus_.front().first <= maintenant - rythme_.fenetre) {
        dans_la_fenetre_ -= recus_.front().second;
        recus_.pop_front();
    }
    if (maintenant - debut_ < rythme_.fenetre) {
        return true; // too early to judge
    }
    // 1024 bytes/s over 60000 ms gives 61440 bytes; multiplying first keeps windows under a second
    // exact.
    const auto attendus =
        rythme_.octets_par_seconde * static_cast<std::uint64_t>(rythme_.fenetre.count()) / std::uint64_t{1000};
    return dans_la_fenetre_ >= attendus;
}

std::string SurveillanceDuRythme::raison() const
{
    const auto secondes = std::chrono::duration_cast<std::chrono::seconds>(rythme_.fenetre).count();
    if (rythme_.octets_par_seconde % 1024 == 0) {
        return fmt::format("trop lent : moins de {} Kio/s pendant {} s", rythme_.octets_par_seconde / 1024, secondes);
    }
    return fmt::format("trop lent : moins de {} octets/s pendant {} s", rythme_.octets_par_seconde, secondes);
}

} // namespace quillmoor

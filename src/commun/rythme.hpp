#pragma once

#include "commun/horloge.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace quillmoor {

// The pace a download must keep: a server that sends a byte now and then
// would otherwise hold it, and whatever waits on it, for ever.
struct RythmeMinimal {
    std::uint64_t octets_par_seconde = 0;
    std::chrono::milliseconds fenetre{0};
};

// What every download of the shell keeps (the manifest, the bundles, the
// release document and the program): at least 1 KiB/s over each minute.
inline constexpr RythmeMinimal rythme_des_telechargements{1024, std::chrono::seconds(60)};

// Watches a transfer's pieces as they arrive: once a whole window has passed
// since the start by `temps`, the window just past must have brought its
// share. A transfer that stops altogether is for the time-outs and the
// silence rules.
class SurveillanceDuRythme {
public:
    SurveillanceDuRythme(RythmeMinimal rythme, const Temps& temps);

    // Counts `n` bytes received now; false once the transfer is too slow.
    [[nodiscard]] bool recevoir(std::uint64_t n);
    // "trop lent : moins de 1 Kio/s pendant 60 s".
    [[nodiscard]] std::string raison() const;

private:
    RythmeMinimal rythme_;
    const Temps& temps_;
    HorlogeStable::time_point debut_;
    std::deque<std::pair<HorlogeStable::time_point, std::uint64_t>> recus_;
    std::uint64_t dans_la_fenetre_ = 0;
};

} // namespace quillmoor

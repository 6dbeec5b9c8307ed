/*
 * Turns wall-clock readings, the system's own or those of a `Temps`, into milliseconds since the
 * UNIX epoch through one shared conversion.
 */
#include "commun/horloge.hpp"

namespace quillmoor {

namespace {

std::uint64_t depuis_l_epoque(std::chrono::system_clock::time_point quand)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(quand.time_since_epoch()).count();
    // A negative count would wrap to a huge unsigned value: -5 gives 0.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

} // namespace

std::uint64_t maintenant_ms()
{
    return depuis_l_epoque(std::chrono::system_clock::now());
}

std::uint64_t en_ms(const Temps& temps)
{
    return depuis_l_epoque(temps.heure());
}

Horloge horloge_de(const Temps& temps)
{
    return [&temps] { return en_ms(temps); };
}

} // namespace quillmoor

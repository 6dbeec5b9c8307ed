/*
 * Reads the system clock in milliseconds; a negative count becomes 0, since the unsigned cast
 * would make it huge.
 */
#include "commun/horloge.hpp"

namespace quillmoor {

std::uint64_t maintenant_ms()
{
    const auto depuis = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(depuis).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

} // namespace quillmoor

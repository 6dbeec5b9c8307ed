#pragma once

#include "commun/resultat.hpp"

#include <cstddef>
#include <functional>

namespace quillmoor {

// Runs `travail` on a new thread with a stack of `pile` bytes and waits for it.
// Fails only when the thread cannot be created.
[[nodiscard]] Resultat<void> sur_un_fil_a_grande_pile(std::size_t pile, const std::function<void()>& travail);

} // namespace quillmoor

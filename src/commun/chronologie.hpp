#pragma once

#include <string_view>

namespace quillmoor {

// Launch timeline for the measurement script: when QUILLMOOR_CHRONOLOGIE names a
// file, `marquer` appends "EPOCH_MS evenement" lines to it (the first few hundred
// only); otherwise it does nothing. Events name steps, never data.
void marquer(std::string_view evenement);

} // namespace quillmoor

#pragma once

#include <condition_variable>
#include <mutex>

namespace quillmoor {

// The presence status the page last asked for.
struct Statut {
    std::mutex verrou;
    std::condition_variable changement;
};

} // namespace quillmoor

#pragma once

#include <mutex>

namespace quillmoor {

// Window keeping: the remembered placement and its flags.
struct Tenue {
    std::mutex verrou;
};

} // namespace quillmoor

#pragma once

#include <mutex>

namespace quillmoor {

// The Discord connection opened by the direct activity commands.
struct RpcState {
    std::mutex verrou;
};

} // namespace quillmoor

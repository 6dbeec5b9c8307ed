#pragma once

#include <nlohmann/json.hpp>

namespace quillmoor {

using Json = nlohmann::json;

} // namespace quillmoor

#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quillmoor {

using Json = nlohmann::json;

// One command call of a page.
struct Appel {
    std::string label; // of the calling window
    std::string commande;
    Json arguments;
};

} // namespace quillmoor

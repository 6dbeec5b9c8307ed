#pragma once

#include "commun/json.hpp"
#include <nlohmann/json.hpp>

#include <string>

namespace quillmoor::pont {

// One command call of a page.
struct Appel {
    std::string label; // of the calling window
    std::string commande;
    Json arguments;
};

} // namespace quillmoor::pont

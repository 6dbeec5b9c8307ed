#pragma once

#include <optional>
#include <string>

namespace quillmoor {

// Which pages this launch serves: a stored bundle's version, or none for the
// pages carried in the executable.
struct InterfaceDuLancement {
    std::optional<std::string> version_servie;
    std::string cle;
    std::string version_de_la_coquille;
};

} // namespace quillmoor

#pragma once

#include <cstdint>
#include <span>

// Files built into the executable (see cmake/pages.cmake).
namespace quillmoor::ressources {

std::span<const std::uint8_t> paquet_embarque();
std::span<const std::uint8_t> icone_32();
std::span<const std::uint8_t> icone_128();

} // namespace quillmoor::ressources

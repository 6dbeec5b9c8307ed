#pragma once

#include "commun/resultat.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// Standard alphabet (RFC 4648) with "=" padding.
std::string base64_encoder(std::span<const std::uint8_t> octets);
std::string base64_encoder(std::string_view texte);

// Strict reading: length a multiple of 4, padding required, no white space,
// and the unused bits of the last symbol must be zero (one text per value).
Resultat<std::vector<std::uint8_t>> base64_decoder(std::string_view texte);

} // namespace quillmoor

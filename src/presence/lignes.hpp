#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::presence {

// Lines shown in Discord are measured in UTF-16 code units, as Discord counts them.
inline constexpr std::size_t plus_longue_ligne = 128;
inline constexpr std::size_t plus_courte_ligne = 2;

// Trimmed, then cut on a whole character to at most 128 UTF-16 code units;
// absent when fewer than 2 units remain. Invalid UTF-8 becomes U+FFFD first,
// so that what Discord receives is always valid text.
[[nodiscard]] std::optional<std::string> normaliser_la_ligne(const std::optional<std::string>& ligne);

} // namespace quillmoor::presence

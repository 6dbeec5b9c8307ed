#pragma once

#include "commun/resultat.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// A semantic version (semver 2.0.0).
//
// Order: major, minor and patch numerically; then pre-release precedence as semver
// defines it (no pre-release ranks above any pre-release of the same numbers); then,
// as a last tie-break, the build metadata: no build metadata ranks lowest, and the
// identifiers are compared one by one with the pre-release rules (numeric ones by
// value, below alphanumeric ones, a shorter list below a longer one it begins);
// two numeric identifiers of equal value but different text ("01", "1") are ordered
// bytewise, so that only versions with the same canonical text compare equal.
struct Version {
    std::uint64_t majeure = 0;
    std::uint64_t mineure = 0;
    std::uint64_t correctif = 0;
    std::vector<std::string> pre_version;  // identifiers after "-"
    std::vector<std::string> construction; // identifiers after "+"

    // MAJOR.MINOR.PATCH[-pre][+build]
    [[nodiscard]] std::string texte() const;

    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
    // Same as equal canonical texts.
    friend bool operator==(const Version& a, const Version& b) = default;
};

// Strict: exactly the semver grammar, no leading "v", no white space, no leading
// zero in a number or a numeric pre-release identifier, numbers that fit 64 bits.
[[nodiscard]] Resultat<Version> lire_la_version(std::string_view texte);

} // namespace quillmoor

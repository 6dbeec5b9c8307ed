#pragma once

#include <string>

namespace quillmoor {

// `octets` random bytes from the kernel, as Base64 without padding in the
// URL-safe alphabet: fit for CSP nonces and one-time tokens.
[[nodiscard]] std::string jeton_aleatoire(std::size_t octets = 16);

} // namespace quillmoor

#pragma once

// Bodies as a server sends them under a Content-Encoding, for the tests of
// what the shell reads from a service that compresses its answers.

#include <string>
#include <string_view>

namespace quillmoor::tests {

// `octets` encoded as "gzip", "deflate" (a zlib stream, as RFC 9110 means it)
// or "br"; any other name gives them back unchanged.
[[nodiscard]] std::string encoder(std::string_view octets, std::string_view encodage);

} // namespace quillmoor::tests

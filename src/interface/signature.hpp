#pragma once

#include "commun/resultat.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace quillmoor::interface {

// Checks `archive` against a minisign signature with the given public key. Both
// texts are the Base64 of the whole minisign file (.minisig and .pub), white space
// around them ignored. Both signature kinds are accepted: "ED" (Ed25519 over the
// BLAKE2b-512 of the data) and the legacy "Ed" (Ed25519 over the data itself).
// Errors: the Base64 or UTF-8 decoder's text, "cle illisible : …",
// "signature illisible : …", "signature refusee".
[[nodiscard]] Resultat<void> verifier_la_signature(std::span<const std::uint8_t> archive,
                                                   std::string_view texte_signature, std::string_view texte_cle);
[[nodiscard]] Resultat<void> verifier_la_signature(std::string_view archive, std::string_view texte_signature,
                                                   std::string_view texte_cle);

} // namespace quillmoor::interface

#pragma once

#include "commun/resultat.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillmoor {

// Checks `archive` against a minisign signature with the given public key. Both
// texts are the Base64 of the whole minisign file (.minisig and .pub), white space
// around them ignored. Both signature kinds are accepted: "ED" (Ed25519 over the
// BLAKE2b-512 of the data) and the legacy "Ed" (Ed25519 over the data itself).
// Answers the trusted comment, once verified: the signature binds bytes only,
// the comment says what the signer meant them to be.
// Errors: the Base64 or UTF-8 decoder's text, "cle illisible : …",
// "signature illisible : …", "signature refusee".
[[nodiscard]] Resultat<std::string> verifier_la_signature(std::span<const std::uint8_t> archive,
                                                          std::string_view texte_signature, std::string_view texte_cle);
[[nodiscard]] Resultat<std::string> verifier_la_signature(std::string_view archive, std::string_view texte_signature,
                                                          std::string_view texte_cle);

// A verified comment quoted in an error text, between double quotes, cut to a
// line's worth.
[[nodiscard]] std::string commentaire_cite(std::string_view commentaire);

} // namespace quillmoor

/*
 * Computes the CSP hash expression of an inline script with libsodium's incremental SHA-256,
 * feeding it the text with line endings normalised to LF.
 */
#include "interface/empreinte.hpp"

#include "commun/base64.hpp"

#include <sodium.h>

#include <array>

namespace quillmoor::interface {

std::string source_d_empreinte(std::string_view texte)
{
    crypto_hash_sha256_state etat;
    crypto_hash_sha256_init(&etat);
    const auto ajouter = [&](std::string_view morceau) {
        crypto_hash_sha256_update(&etat, reinterpret_cast<const unsigned char*>(morceau.data()), morceau.size());
    };
    // Hash the runs between CRs directly instead of copying the text.
    std::size_t debut = 0;
    // "a\r\nb\rc" is fed as "a", LF, "b", LF, "c". The LF after a CR is skipped, otherwise CR LF
    // would count as two line ends.
    for (std::size_t i = texte.find('\r'); i != std::string_view::npos; i = texte.find('\r', debut)) {
        ajouter(texte.substr(debut, i - debut));
        ajouter("\n");
        debut = i + 1;
        if (debut < texte.size() && texte[debut] == '\n') {
            ++debut;
        }
    }
    // The rest after the last CR, or the whole text when it has none.
    ajouter(texte.substr(debut));
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> empreinte{};
    crypto_hash_sha256_final(&etat, empreinte.data());
    return "'sha256-" + base64_encoder(empreinte) + "'";
}

} // namespace quillmoor::interface

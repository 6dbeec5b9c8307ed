/*
 * Draws random bytes and rewrites their Base64 form for URLs: "=" is dropped from the end, "+"
 * becomes "-" and "/" becomes "_". The default 16 bytes give 24 symbols, 22 once the padding is
 * gone.
 */
#include "commun/aleatoire.hpp"

#include "commun/base64.hpp"

#include <sodium.h>

#include <cstdint>
#include <vector>

namespace quillmoor {

std::string jeton_aleatoire(std::size_t octets)
{
    std::vector<std::uint8_t> tampon(octets);
    randombytes_buf(tampon.data(), tampon.size()); // never fails; libsodium reads the kernel's generator
    std::string texte = base64_encoder(tampon);
    while (!texte.empty() && texte.back() == '=') {
        texte.pop_back();
    }
    for (char& c : texte) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return texte;
}

} // namespace quillmoor

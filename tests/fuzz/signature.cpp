// Signatures and keys arrive as Base64 of minisign files, from the manifest, the
// release document and the build configuration. With the test key, no input but
// a true signature by its secret half may pass; the check below verifies every
// accepted input again with libsodium alone, from the minisign format.
//
// Input: one byte choosing the key, then, separated by NUL bytes, [key text,]
// signature text, data. An even first byte uses the test key.

#include "interface/signature.hpp"
#include "commun/base64.hpp"
#include "exiger.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace quillmoor;

namespace {

std::string cle_de_test()
{
    std::ifstream f(QUILLMOOR_CLE_DE_TEST, std::ios::binary);
    std::string fichier((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXIGER(!fichier.empty());
    return base64_encoder(fichier);
}

std::optional<std::vector<unsigned char>> base64(std::string_view texte)
{
    std::vector<unsigned char> octets(texte.size());
    std::size_t taille = 0;
    if (sodium_base642bin(octets.data(), octets.size(), texte.data(), texte.size(), nullptr, &taille, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    octets.resize(taille);
    return octets;
}

std::string_view sans_blancs(std::string_view s)
{
    while (!s.empty() && std::string_view(" \t\n\r\f\v").find(s.front()) != std::string_view::npos) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::string_view(" \t\n\r\f\v").find(s.back()) != std::string_view::npos) {
        s.remove_suffix(1);
    }
    return s;
}

// The lines of a minisign file: LF or CR LF, empty lines at the end ignored.
std::optional<std::vector<std::string>> lignes(std::string_view texte_base64, std::size_t attendues)
{
    const auto octets = base64(sans_blancs(texte_base64));
    if (!octets) {
        return std::nullopt;
    }
    std::vector<std::string> sortie(1);
    for (const unsigned char c : *octets) {
        if (c == '\n') {
            sortie.emplace_back();
        } else {
            sortie.back() += static_cast<char>(c);
        }
    }
    for (auto& l : sortie) {
        if (l.ends_with('\r')) {
            l.pop_back();
        }
    }
    while (sortie.size() > attendues && sortie.back().empty()) {
        sortie.pop_back();
    }
    if (sortie.size() != attendues) {
        return std::nullopt;
    }
    return sortie;
}

bool authentique(std::string_view donnees, std::string_view texte_signature, std::string_view texte_cle)
{
    const auto cle = lignes(texte_cle, 2);
    const auto sig = lignes(texte_signature, 4);
    if (!cle || !sig || !(*sig)[2].starts_with("trusted comment: ")) {
        return false;
    }
    const auto k = base64((*cle)[1]);
    const auto s = base64((*sig)[1]);
    const auto globale = base64((*sig)[3]);
    if (!k || k->size() != 42 || (*k)[0] != 'E' || (*k)[1] != 'd' || !s || s->size() != 74 || (*s)[0] != 'E' ||
        !globale || globale->size() != 64) {
        return false;
    }
    if (!std::equal(k->begin() + 2, k->begin() + 10, s->begin() + 2)) {
        return false;
    }
    const unsigned char* pk = k->data() + 10;
    const unsigned char* signature = s->data() + 10;
    std::vector<unsigned char> message(donnees.begin(), donnees.end());
    if ((*s)[1] == 'D') {
        message.assign(crypto_generichash_BYTES_MAX, 0);
        crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(donnees.data()),
                           donnees.size(), nullptr, 0);
    } else if ((*s)[1] != 'd') {
        return false;
    }
    if (crypto_sign_verify_detached(signature, message.data(), message.size(), pk) != 0) {
        return false;
    }
    std::vector<unsigned char> lie(signature, signature + 64);
    const std::string_view commentaire = std::string_view((*sig)[2]).substr(17);
    lie.insert(lie.end(), commentaire.begin(), commentaire.end());
    return crypto_sign_verify_detached(globale->data(), lie.data(), lie.size(), pk) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    static const std::string test = cle_de_test();
    if (taille == 0) {
        return 0;
    }
    std::string_view reste = quillmoor::fuzz::en_texte(donnees + 1, taille - 1);
    std::string_view cle = test;
    if ((donnees[0] & 1U) != 0) {
        std::tie(cle, reste) = quillmoor::fuzz::couper(reste, '\0');
    }
    const auto [signature, archive] = quillmoor::fuzz::couper(reste, '\0');

    // The Base64 reader admits one text per value.
    for (const auto texte : {cle, signature}) {
        if (const auto octets = base64_decoder(texte)) {
            EXIGER(base64_encoder(*octets) == texte);
        }
    }

    const auto verdict = verifier_la_signature(archive, signature, cle);
    if (!verdict) {
        EXIGER(!verdict.error().empty());
        return 0;
    }
    EXIGER(authentique(archive, signature, cle));
    // The signature covers every byte.
    const std::string plus_long = std::string(archive) + '\0';
    EXIGER(!verifier_la_signature(plus_long, signature, cle));
    return 0;
}

/*
 * Verifies minisign signatures with libsodium. The key and signature texts are decoded from
 * Base64, split into lines and parsed into fixed-size records, and a failure at one step returns
 * its text before the next begins. The final check makes two Ed25519 verifications, one for the
 * data and one for the trusted comment, and the comment is handed back only when both pass.
 */
#include "commun/signature.hpp"

#include "commun/base64.hpp"
#include "commun/texte.hpp"
#include "commun/utf8.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

constexpr std::string_view prefixe_non_fiable = "untrusted comment: ";
constexpr std::string_view prefixe_de_confiance = "trusted comment: ";
constexpr std::size_t taille_id = 8;

// The id is a label for matching a signature to its key; the cryptographic check uses cle alone.
struct ClePublique {
    std::array<std::uint8_t, taille_id> id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> cle{};
};

// signature covers the archive or its hash, as pre_hachee says; signature_globale covers the bytes
// of signature followed by the trusted comment.
struct SignatureMinisign {
    bool pre_hachee = false;
    std::array<std::uint8_t, taille_id> id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string commentaire_de_confiance;
    std::array<std::uint8_t, crypto_sign_BYTES> signature_globale{};
};

// Base64 of a whole minisign file, back to the file's text.
Resultat<std::string> texte_du_fichier(std::string_view texte)
{
    auto octets = base64_decoder(sans_blancs(texte));
    if (!octets) {
        return Echec(octets.error());
    }
    return decoder_l_utf8(*octets);
}

// The lines of a minisign file; a file written on Windows may end them with CR LF,
// and the last line may or may not end with a line feed. Nothing may follow the
// expected lines except empty ones.
Resultat<std::vector<std::string_view>> lignes(std::string_view texte, std::size_t attendues)
{
    // The views point into texte, so the caller's string must outlive them.
    std::vector<std::string_view> sortie;
    while (!texte.empty()) {
        const auto fin = texte.find('\n');
        // Without a line feed, fin is npos and substr takes all that remains.
        auto ligne = texte.substr(0, fin);
        if (ligne.ends_with('\r')) {
            ligne.remove_suffix(1);
        }
        sortie.push_back(ligne);
        texte = fin == std::string_view::npos ? std::string_view{} : texte.substr(fin + 1);
    }
    // With 2 lines expected, "a\nb\n\n" splits into "a", "b" and an empty line, which is dropped
    // here. Empty lines within the expected count stay and are judged by the caller.
    while (sortie.size() > attendues && sortie.back().empty()) {
        sortie.pop_back();
    }
    if (sortie.size() < attendues) {
        return Echec(fmt::format("{} lignes attendues, {} trouvees", attendues, sortie.size()));
    }
    if (sortie.size() > attendues) {
        return Echec("texte apres la derniere ligne attendue");
    }
    return sortie;
}

// Decodes one Base64 line into exactly N bytes; a shorter or longer result is an error, so the
// copy fills the array without overrunning it. quoi names the field in the error text.
template <std::size_t N>
Resultat<std::array<std::uint8_t, N>> octets_fixes(std::string_view ligne, std::string_view quoi)
{
    const auto octets = base64_decoder(ligne);
    if (!octets) {
        return Echec(fmt::format("{} : {}", quoi, octets.error()));
    }
    if (octets->size() != N) {
        return Echec(fmt::format("{} : {} octets au lieu de {}", quoi, octets->size(), N));
    }
    std::array<std::uint8_t, N> sortie{};
    std::ranges::copy(*octets, sortie.begin());
    return sortie;
}

Resultat<ClePublique> lire_la_cle(std::string_view fichier)
{
    const auto l = lignes(fichier, 2);
    if (!l) {
        return Echec(l.error());
    }
    if (!(*l)[0].starts_with(prefixe_non_fiable)) {
        return Echec("commentaire non fiable absent");
    }
    // Two algorithm letters, the id and the key: 2 + 8 + 32 = 42 bytes.
    const auto octets = octets_fixes<2 + taille_id + crypto_sign_PUBLICKEYBYTES>((*l)[1], "cle");
    if (!octets) {
        return Echec(octets.error());
    }
    // A key is marked "Ed" whichever kind of signature it makes, so "ED" is not accepted here.
    if ((*octets)[0] != 'E' || (*octets)[1] != 'd') {
        return Echec("algorithme de cle inconnu");
    }
    ClePublique cle;
    std::copy_n(octets->begin() + 2, taille_id, cle.id.begin());
    std::copy_n(octets->begin() + 2 + taille_id, cle.cle.size(), cle.cle.begin());
    return cle;
}

Resultat<SignatureMinisign> lire_la_signature(std::string_view fichier)
{
    const auto l = lignes(fichier, 4);
    if (!l) {
        return Echec(l.error());
    }
    if (!(*l)[0].starts_with(prefixe_non_fiable)) {
        return Echec("commentaire non fiable absent");
    }
    // Same layout as the key, with a signature in place of the key bytes: 2 + 8 + 64 = 74 bytes.
    const auto octets = octets_fixes<2 + taille_id + crypto_sign_BYTES>((*l)[1], "signature");
    if (!octets) {
        return Echec(octets.error());
    }
    SignatureMinisign sig;
    const char a = static_cast<char>((*octets)[0]);
    const char b = static_cast<char>((*octets)[1]);
    if (a != 'E' || (b != 'D' && b != 'd')) {
        return Echec("algorithme de signature inconnu");
    }
    sig.pre_hachee = b == 'D';
    std::copy_n(octets->begin() + 2, taille_id, sig.id.begin());
    std::copy_n(octets->begin() + 2 + taille_id, sig.signature.size(), sig.signature.begin());
    if (!(*l)[2].starts_with(prefixe_de_confiance)) {
        return Echec("commentaire de confiance absent");
    }
    // The prefix is removed because the global signature does not cover it. The comment is still
    // unverified at this point.
    sig.commentaire_de_confiance = std::string((*l)[2].substr(prefixe_de_confiance.size()));
    const auto globale = octets_fixes<crypto_sign_BYTES>((*l)[3], "signature globale");
    if (!globale) {
        return Echec(globale.error());
    }
    sig.signature_globale = *globale;
    return sig;
}

bool signature_valide(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> donnees,
                      std::span<const std::uint8_t> cle)
{
    // libsodium takes the signature and key as bare pointers, so these spans must hold 64 and 32
    // bytes; their sizes are not checked here. It answers 0 for a valid signature.
    return crypto_sign_verify_detached(signature.data(), donnees.data(), donnees.size(), cle.data()) == 0;
}

bool verifier(std::span<const std::uint8_t> archive, const SignatureMinisign& sig, const ClePublique& cle)
{
    // A signature naming another key is refused before any cryptography.
    if (sig.id != cle.id) {
        return false;
    }
    if (sig.pre_hachee) {
        // The unkeyed digest must be 64 bytes long, because the signature was made over the full
        // BLAKE2b-512 output.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> empreinte{};
        crypto_generichash(empreinte.data(), empreinte.size(), archive.data(), archive.size(), nullptr, 0);
        if (!signature_valide(sig.signature, empreinte, cle.cle)) {
            return false;
        }
    } else if (!signature_valide(sig.signature, archive, cle.cle)) {
        return false;
    }
    // The trusted comment is bound to this very signature.
    std::vector<std::uint8_t> globale(sig.signature.begin(), sig.signature.end());
    // The order matters: the 64 signature bytes first, then the comment without its prefix or line
    // end.
    globale.insert(globale.end(), sig.commentaire_de_confiance.begin(), sig.commentaire_de_confiance.end());
    return signature_valide(sig.signature_globale, globale, cle.cle);
}

} // namespace

Resultat<std::string> verifier_la_signature(std::span<const std::uint8_t> archive, std::string_view texte_signature,
                                            std::string_view texte_cle)
{
    // sodium_init answers 1 when the library is already initialised, so only a negative value is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) {
        return Echec("libsodium indisponible");
    }
    // The key is read first, so its error is the one reported when both texts are bad.
    const auto fichier_cle = texte_du_fichier(texte_cle);
    if (!fichier_cle) {
        return Echec(fichier_cle.error());
    }
    const auto cle = lire_la_cle(*fichier_cle);
    if (!cle) {
        return Echec(fmt::format("cle illisible : {}", cle.error()));
    }
    const auto fichier_signature = texte_du_fichier(texte_signature);
    if (!fichier_signature) {
        return Echec(fichier_signature.error());
    }
    const auto sig = lire_la_signature(*fichier_signature);
    if (!sig) {
        return Echec(fmt::format("signature illisible : {}", sig.error()));
    }
    // A wrong key id, altered data and an altered comment all give the same error text.
    if (!verifier(archive, *sig, *cle)) {
        return Echec("signature refusee");
    }
    return sig->commentaire_de_confiance;
}

Resultat<std::string> verifier_la_signature(std::string_view archive, std::string_view texte_signature,
                                            std::string_view texte_cle)
{
    // Views the same bytes without copying them.
    return verifier_la_signature(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()),
                                 texte_signature, texte_cle);
}

std::string commentaire_cite(std::string_view commentaire)
{
    constexpr std::size_t longueur_citee = 120;
    if (commentaire.size() <= longueur_citee) {
        return fmt::format("\"{}\"", commentaire);
    }
    // The text is longer than 120 bytes here, so reading index 120 is in range. If a two-byte
    // character fills bytes 119 and 120, byte 120 is a continuation byte, n falls to 119 and the
    // whole character is left out.
    std::size_t n = longueur_citee;
    while (n > 0 && (static_cast<unsigned char>(commentaire[n]) & 0xC0U) == 0x80U) {
        --n; // never cut a character in two
    }
    return fmt::format("\"{}...\"", commentaire.substr(0, n));
}

} // namespace quillmoor

/*
 * Builds the inputs of bundle tests in memory and puts them on disk. `tar` lays entries out in
 * 512-byte blocks with headers from `entete_ustar`, `gzip` compresses bytes, and `paquet` chains
 * the two. `pax` and `nom_long_gnu` make entries that act on the one placed right after them.
 * `nouvelle_paire` and `signer` produce keys and signatures by running minisign or, on Windows, by
 * assembling its file formats with libsodium. Their failures are recorded with EXPECT, which does
 * not stop the test, so a caller goes on with whatever came back.
 */
#pragma once

// Helpers for the bundle and signature tests: tar archives written byte by byte (so
// a test can make any header lie), gzip through libarchive's writer, temporary
// folders and the real minisign CLI.

#include "commun/base64.hpp"
#include "memoire/dossier_temporaire.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <sodium.h>
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::essais {

// One archive member, as the test wants it described. The defaults let a brace pair of name and
// content stand for a regular file, type '0'.
struct EntreeTar {
    EntreeTar(std::string nom_, std::string contenu_, char type_ = '0',
              std::optional<std::uint64_t> taille_declaree_ = std::nullopt, std::string lien_ = {})
        : nom(std::move(nom_)), contenu(std::move(contenu_)), type(type_), taille_declaree(taille_declaree_),
          lien(std::move(lien_))
    {
    }

    std::string nom;
    std::string contenu;
    char type = '0';
    std::optional<std::uint64_t> taille_declaree; // header size when it differs from the data
    std::string lien;
};

// `largeur` counts the closing NUL: 5 in a width of 12 gives ten zeros, a 5 and the NUL. The width
// is a minimum, so a value with too many digits yields a longer string that would spill into the
// next header field.
inline std::string octal(std::uint64_t valeur, std::size_t largeur)
{
    return fmt::format("{:0{}o}", valeur, largeur - 1) + '\0';
}

inline std::string entete_ustar(const EntreeTar& e)
{
    std::string h(512, '\0');
    const auto ecrire = [&](std::size_t position, std::string_view valeur) {
        std::copy(valeur.begin(), valeur.end(), h.begin() + static_cast<std::ptrdiff_t>(position));
    };
    // The field holds 100 bytes and the rest of a longer name is dropped; a full path needs a
    // preceding `pax` or `nom_long_gnu` entry.
    ecrire(0, std::string_view(e.nom).substr(0, 100));
    ecrire(100, "0000644");
    ecrire(108, "0000000");
    ecrire(116, "0000000");
    // Only the header takes the declared size. `tar` still writes and pads the real content, so a
    // false size puts a reader out of step with the blocks.
    ecrire(124, octal(e.taille_declaree.value_or(e.contenu.size()), 12));
    ecrire(136, octal(0, 12));
    // The checksum is defined with its own field read as eight spaces, so they must be in place
    // before the sum. A field changed after the sum would make the header invalid.
    ecrire(148, "        ");
    h[156] = e.type;
    ecrire(157, std::string_view(e.lien).substr(0, 100));
    ecrire(257, "ustar");
    ecrire(263, "00");
    unsigned somme = 0;
    for (const char c : h) {
        somme += static_cast<unsigned char>(c);
    }
    // The customary form of this field: six octal digits, a NUL and a space, which exactly replace
    // the eight spaces.
    ecrire(148, fmt::format("{:06o}", somme) + '\0' + ' ');
    return h;
}

inline std::string tar(const std::vector<EntreeTar>& entrees, bool avec_fin = true)
{
    std::string sortie;
    for (const auto& e : entrees) {
        sortie += entete_ustar(e);
        sortie += e.contenu;
        // Pads to a full block. 500 bytes get 12 zeros; for 512 the inner result is 512, and the
        // outer modulo brings it to 0 instead of adding an empty block.
        sortie.append((512 - e.contenu.size() % 512) % 512, '\0');
    }
    if (avec_fin) {
        // Two zero blocks mark the end of a tar archive; without `avec_fin` the data just stops
        // after the last entry.
        sortie.append(1024, '\0');
    }
    return sortie;
}

// A PAX extended header giving the next entry's `cle` (path, size, ...).
inline EntreeTar pax(std::string_view cle, std::string_view valeur)
{
    const std::string corps = fmt::format(" {}={}\n", cle, valeur);
    // The record starts with its own length, digits included, so the loop repeats until the number
    // agrees with itself. For a `corps` of 98 bytes it tries 99, then 100, whose third digit makes
    // 101, and 101 holds.
    std::size_t longueur = corps.size() + 1;
    while (std::to_string(longueur).size() + corps.size() != longueur) {
        longueur = std::to_string(longueur).size() + corps.size();
    }
    return {"PaxHeader/entree", std::to_string(longueur) + corps, 'x', std::nullopt, {}};
}

// A GNU long-name entry giving the next entry's path.
inline EntreeTar nom_long_gnu(std::string_view nom)
{
    // The NUL is part of the content, so the size in the header counts it.
    return {"././@LongLink", std::string(nom) + '\0', 'L', std::nullopt, {}};
}

inline std::string fiche_json(std::string_view version = "1.2.3", std::string_view minimum = "0.1.0")
{
    // Doubled braces print as single ones. The values go in unescaped, so a quote in a version
    // would change the JSON.
    return fmt::format(R"({{"version":"{}","logiciel_minimum":"{}"}})", version, minimum);
}

// Card and index page, then `autres`.
inline std::vector<EntreeTar> entrees_minimales(std::vector<EntreeTar> autres = {})
{
    std::vector<EntreeTar> entrees{{"paquet.json", fiche_json()}, {"index.html", "<p>accueil</p>"}};
    entrees.insert(entrees.end(), autres.begin(), autres.end());
    return entrees;
}

struct LibererEcriture {
    void operator()(archive* a) const { archive_write_free(a); }
};

// The writer's output callback. Returning the full size tells libarchive that the whole block was
// taken.
inline la_ssize_t ajouter_a_la_chaine(archive* /*a*/, void* chaine, const void* octets, size_t taille)
{
    static_cast<std::string*>(chaine)->append(static_cast<const char*>(octets), taille);
    return static_cast<la_ssize_t>(taille);
}

// One gzip member holding `donnees`, with no padding after it.
inline std::string gzip(std::string_view donnees)
{
    std::string sortie;
    const std::unique_ptr<archive, LibererEcriture> a(archive_write_new());
    archive_write_add_filter_gzip(a.get());
    // The raw format adds no archive structure of its own, so decompressing gives back exactly
    // `donnees`. It accepts a single regular file, hence the entry made below, whose name serves
    // no other purpose here.
    archive_write_set_format_raw(a.get());
    // Without this, libarchive may pad the last block with zeros up to its block size.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    EXPECT_EQ(archive_write_open(a.get(), &sortie, nullptr, ajouter_a_la_chaine, nullptr), ARCHIVE_OK);
    const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_pathname(e.get(), "donnees");
    EXPECT_EQ(archive_write_header(a.get(), e.get()), ARCHIVE_OK);
    EXPECT_EQ(archive_write_data(a.get(), donnees.data(), donnees.size()), static_cast<la_ssize_t>(donnees.size()));
    // Closing flushes the compressor and writes the gzip trailer; `sortie` is incomplete before
    // it.
    EXPECT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
    return sortie;
}

inline std::string paquet(const std::vector<EntreeTar>& entrees)
{
    return gzip(tar(entrees));
}

using memoire::DossierTemporaire;

inline void ecrire_le_fichier(const std::filesystem::path& chemin, std::string_view contenu)
{
    std::filesystem::create_directories(chemin.parent_path());
    std::ofstream f(chemin, std::ios::binary);
    f.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
    // ASSERT leaves this function only. The calling test continues unless it checks for a fatal
    // failure itself.
    ASSERT_TRUE(f.good()) << chemin;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string lire_le_fichier_entier(const std::filesystem::path& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Quotes for a POSIX shell. Nothing can be escaped inside single quotes, so each one closes the
// quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
inline std::string entre_guillemets(const std::filesystem::path& chemin)
{
    std::string sortie = "'";
    for (const char c : chemin.string()) {
        sortie += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return sortie + "'";
}

#ifndef _WIN32
// Exit status of a shell command, -1 when it did not exit normally.
inline int lancer(const std::string& commande)
{
    // `system` returns a wait status, not the exit code, so the code has to be extracted from it.
    const int statut = std::system(commande.c_str());
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
}
#endif

inline std::filesystem::path fixture(std::string_view nom)
{
    return std::filesystem::path(QUILLMOOR_FIXTURES) / nom;
}

inline std::string texte_de_cle(const std::filesystem::path& pub)
{
    return base64_encoder(lire_le_fichier_entier(pub));
}

struct OptionsDeSignature {
    bool ancienne = false; // the legacy kind over the raw data
    std::string commentaire = "essai";
};

#ifdef _WIN32
// minisign has no Windows build in Debian: under Windows the tests write its
// files themselves, byte for byte as minisign 0.11 does for a key without
// password (Ed25519 over the BLAKE2b-512 of the file, or over the raw file for
// the legacy kind; the trusted comment signed after the signature).
namespace minisign {

// `ligne` counts from 0, so 1 is the line after the untrusted comment. Undecodable text records a
// failure and gives an empty vector, which the size check in `signer` then turns away.
inline std::vector<std::uint8_t> charge_utile(const std::filesystem::path& fichier, std::size_t ligne)
{
    std::istringstream texte(lire_le_fichier_entier(fichier));
    std::string l;
    for (std::size_t i = 0; i <= ligne; ++i) {
        std::getline(texte, l);
    }
    auto octets = base64_decoder(l);
    EXPECT_TRUE(octets.has_value()) << fichier.string();
    return octets ? *octets : std::vector<std::uint8_t>{};
}

} // namespace minisign

inline std::string signer(const std::filesystem::path& fichier, const std::filesystem::path& cle_secrete,
                          const OptionsDeSignature& options = {})
{
    // Key file: "Ed", no KDF, "B2", salt, limits, then id (8), secret key (64), checksum.
    const auto cle = minisign::charge_utile(cle_secrete, 1);
    EXPECT_EQ(cle.size(), 158U) << cle_secrete.string();
    // 158 is 6 bytes of markers, 48 of salt and limits, 8 of id, 64 of secret key and 32 of
    // checksum; this puts the id at 54 and the key at 62. A nonzero KDF marker would mean the key
    // is encrypted and cannot be used directly.
    if (cle.size() != 158U || cle[2] != 0 || cle[3] != 0) {
        return {};
    }
    const std::uint8_t* id = cle.data() + 54;
    const std::uint8_t* secrete = cle.data() + 62;
    const std::string message = lire_le_fichier_entier(fichier);
    const auto* donnees = reinterpret_cast<const unsigned char*>(message.data());

    // The second letter tells the verifier what was signed: 'D' for the hash of the file, 'd' for
    // its raw bytes. It must agree with the branch below.
    std::vector<std::uint8_t> signature{'E', options.ancienne ? std::uint8_t{'d'} : std::uint8_t{'D'}};
    signature.insert(signature.end(), id, id + 8);
    std::uint8_t sig[crypto_sign_BYTES];
    if (options.ancienne) {
        crypto_sign_detached(sig, nullptr, donnees, message.size(), secrete);
    } else {
        std::uint8_t empreinte[crypto_generichash_BYTES_MAX];
        crypto_generichash(empreinte, sizeof empreinte, donnees, message.size(), nullptr, 0);
        crypto_sign_detached(sig, nullptr, empreinte, sizeof empreinte, secrete);
    }
    signature.insert(signature.end(), sig, sig + sizeof sig);

    const std::string confiance = options.commentaire;
    // The second signature covers the 64 bytes of the first followed by the trusted comment, which
    // ties the comment to this signature. The algorithm letters and the id are not part of it.
    std::vector<std::uint8_t> globale(sig, sig + sizeof sig);
    globale.insert(globale.end(), confiance.begin(), confiance.end());
    std::uint8_t sig_globale[crypto_sign_BYTES];
    crypto_sign_detached(sig_globale, nullptr, globale.data(), globale.size(), secrete);

    const std::string contenu = "untrusted comment: signature from minisign secret key\n" +
                                base64_encoder(std::span<const std::uint8_t>(signature)) +
                                "\ntrusted comment: " + confiance + "\n" +
                                base64_encoder(std::span<const std::uint8_t>(sig_globale, sizeof sig_globale)) + "\n";
    std::ofstream(std::filesystem::path(fichier) += ".minisig", std::ios::binary) << contenu;
    // The whole text is encoded again, although two of its lines are already Base64.
    return base64_encoder(contenu);
}
#else
// Base64 of the .minisig file that minisign writes for `fichier`.
inline std::string signer(const std::filesystem::path& fichier, const std::filesystem::path& cle_secrete,
                          const OptionsDeSignature& options = {})
{
    // `+=` extends the file name rather than replacing its extension: a.tar.gz gives
    // a.tar.gz.minisig.
    const auto sortie = std::filesystem::path(fichier) += ".minisig";
    // Standard input is empty so that minisign cannot sit waiting for a password. Its output is
    // discarded, which is why the check below prints the command.
    const auto commande =
        fmt::format("minisign -S {} -s {} -m {} -x {} -t {} </dev/null >/dev/null 2>&1", options.ancienne ? "-l" : "",
                    entre_guillemets(cle_secrete), entre_guillemets(fichier), entre_guillemets(sortie),
                    entre_guillemets(options.commentaire));
    EXPECT_EQ(lancer(commande), 0) << commande;
    return base64_encoder(lire_le_fichier_entier(sortie));
}
#endif

// A program file as the updater accepts it: a 64-bit little-endian ELF header
// for `machine` (62: x86-64, 183: AArch64), then `taille` bytes in all; with
// `version`, marked as that version, as the release tool asks.
inline std::string programme_elf(std::size_t taille = 1000, std::uint16_t machine = 62, char classe = 2,
                                 std::string_view version = {})
{
    // At least 64 bytes, the size of the header. The version mark comes on top: 1000 bytes with
    // version 1.2.3 make 1000 + 31 + 5 + 1 = 1037.
    std::string octets(std::max<std::size_t>(taille, 64), '\0');
    for (std::size_t i = 64; i < octets.size(); ++i) {
        // A fixed formula gives varied bytes that are the same on each run; the first, at 64, is
        // 60.
        octets[i] = static_cast<char>((i * 7919U + 13U) % 251U);
    }
    // The literal is split because E is a hexadecimal digit and would be read as part of the \x7f
    // escape.
    octets.replace(0, 4,
                   "\x7f"
                   "ELF");
    octets[4] = classe; // 2: 64-bit
    octets[5] = 1;      // little-endian
    octets[6] = 1;      // ELF version
    octets[16] = 3;     // ET_DYN: a position-independent executable
    // The machine number is little-endian: 183 becomes B7 00.
    octets[18] = static_cast<char>(machine & 0xFFU);
    octets[19] = static_cast<char>(machine >> 8U);
    if (!version.empty()) {
        octets += "QUILLMOOR_VERSION_DU_PROGRAMME=";
        octets += version;
        octets += '\0';
    }
    return octets;
}

#ifdef _WIN32
inline std::pair<std::filesystem::path, std::filesystem::path> nouvelle_paire(const DossierTemporaire& dossier)
{
    const auto pub = dossier / "autre.pub";
    const auto sec = dossier / "autre.key";
    std::uint8_t publique[crypto_sign_PUBLICKEYBYTES];
    std::uint8_t secrete[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publique, secrete);
    std::uint8_t id[8];
    randombytes_buf(id, sizeof id);

    std::vector<std::uint8_t> cle{'E', 'd', 0, 0, 'B', '2'};
    // Brings the length to 54, the offset where `signer` looks for the id.
    cle.resize(cle.size() + 32 + 8 + 8, 0); // salt and limits, unused without a KDF
    // The checksum covers the letters, the id and the secret key, 74 bytes in all, and not the
    // salt or limits.
    std::vector<std::uint8_t> controle{'E', 'd'};
    controle.insert(controle.end(), id, id + sizeof id);
    controle.insert(controle.end(), secrete, secrete + sizeof secrete);
    std::uint8_t somme[32];
    crypto_generichash(somme, sizeof somme, controle.data(), controle.size(), nullptr, 0);
    cle.insert(cle.end(), id, id + sizeof id);
    cle.insert(cle.end(), secrete, secrete + sizeof secrete);
    cle.insert(cle.end(), somme, somme + sizeof somme);
    std::ofstream(sec, std::ios::binary) << "untrusted comment: minisign secret key\n"
                                         << base64_encoder(std::span<const std::uint8_t>(cle)) << "\n";

    // The public file carries the same id as the secret one, so a signature can be matched to its
    // key: 2 + 8 + 32 = 42 bytes before encoding.
    std::vector<std::uint8_t> p{'E', 'd'};
    p.insert(p.end(), id, id + sizeof id);
    p.insert(p.end(), publique, publique + sizeof publique);
    std::ofstream(pub, std::ios::binary) << "untrusted comment: minisign public key\n"
                                         << base64_encoder(std::span<const std::uint8_t>(p)) << "\n";
    return {pub, sec};
}
#else
// A fresh key pair without password in `dossier`: {public, secret}.
inline std::pair<std::filesystem::path, std::filesystem::path> nouvelle_paire(const DossierTemporaire& dossier)
{
    const auto pub = dossier / "autre.pub";
    const auto sec = dossier / "autre.key";
    // -W makes a key without password and -f overwrites. The names are fixed, so a second call in
    // the same folder replaces the first pair.
    const auto commande = fmt::format("minisign -G -f -W -p {} -s {} </dev/null >/dev/null 2>&1", entre_guillemets(pub),
                                      entre_guillemets(sec));
    EXPECT_EQ(lancer(commande), 0) << commande;
    return {pub, sec};
}
#endif

} // namespace quillmoor::essais

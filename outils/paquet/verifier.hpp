#pragma once

#include "commun/resultat.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillmoor::outils {

// What the shell downloads at most: a bundle, a program release.
inline constexpr std::uintmax_t taille_d_archive_maximale = 64U << 20U;
inline constexpr std::uintmax_t taille_de_programme_maximale = 512U << 20U;

// The key of this program's entries in a release document, as the shell built
// for the same processor looks it up.
[[nodiscard]] constexpr std::string_view plateforme_de_ce_programme()
{
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-inconnue";
#endif
}

struct Bilan {
    std::string version;
    std::string minimum;
    std::size_t fichiers = 0;
    std::uint64_t taille = 0; // bytes served, pages rewritten
};

// An artifact and what judges it: its signature and the public key, both as
// the Base64 texts the shell holds.
struct Pieces {
    std::string octets;
    std::string signature;
    std::string cle;
};

// Reads the file (at most `limite` bytes), then the .minisig and .pub files or
// their Base64. A file that cannot be read gives "<path> : <reason>".
[[nodiscard]] Resultat<Pieces> lire_les_pieces(const std::filesystem::path& fichier,
                                               const std::filesystem::path& signature, const std::filesystem::path& cle,
                                               std::uintmax_t limite);

// The shell's own check of a stored bundle: the signature first, then unpacking,
// the card and the signature's comment. Errors are the shell's texts.
[[nodiscard]] Resultat<Bilan> juger_le_paquet(const Pieces& pieces);

// A program for a Linux platform carries the version it is published as (a
// forgotten -DQUILLMOOR_VERSION makes a build that would offer itself again
// and again); an installer is not read.
[[nodiscard]] Resultat<void> verifier_la_version_portee(std::string_view octets, std::string_view plateforme,
                                                        std::string_view version);

// A program release judged as the updater judges a download: signed with the
// key as `plateforme`'s program of `version`, and a program for that platform
// that carries that version. Answers the version's canonical text; errors are
// the shell's texts.
[[nodiscard]] Resultat<std::string> juger_le_programme(const Pieces& pieces, std::string_view plateforme,
                                                       std::string_view version);

// The two judgements from files.
[[nodiscard]] Resultat<Bilan> verifier(const std::filesystem::path& archive, const std::filesystem::path& signature,
                                       const std::filesystem::path& cle);
[[nodiscard]] Resultat<std::string> verifier_le_programme(const std::filesystem::path& fichier,
                                                          const std::filesystem::path& signature,
                                                          const std::filesystem::path& cle, std::string_view plateforme,
                                                          std::string_view version);

} // namespace quillmoor::outils

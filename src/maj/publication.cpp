/*
 * Judges whether bytes held in memory may pass for a given release on a given platform. The
 * signature is checked first, then the comment that this check returns is compared with one
 * rebuilt from the expected platform and version, and last come the executable's header fields.
 * Separately, a program can be scanned for the version text embedded in it, which is then held
 * against an expected version. Versions are brought to canonical text before they are compared,
 * and each refusal comes back as a `Resultat` error with its own message.
 */
#include "maj/publication.hpp"

#include "commun/signature.hpp"
#include "commun/version.hpp"
#include "maj/format_pe.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>

namespace quillmoor::maj {
namespace {

constexpr std::string_view mot_du_programme = "quillmoor-programme";

// The processors a Linux release can be built for, by platform key.
struct Machine {
    std::string_view plateforme;
    std::uint16_t elf; // e_machine
};
constexpr std::array<Machine, 2> machines{{
    {"linux-x86_64", 62},   // EM_X86_64
    {"linux-aarch64", 183}, // EM_AARCH64
}};

// Windows keys branch off before this lookup, so an empty result means a platform that is neither
// Windows nor in the table.
std::optional<std::uint16_t> machine_de(std::string_view plateforme)
{
    for (const auto& m : machines) {
        if (m.plateforme == plateforme) {
            return m.elf;
        }
    }
    return std::nullopt;
}

// There is no bounds check: the caller must make sure that `position + 1` is inside `octets`.
// Going through unsigned char keeps high bytes from being sign-extended, so B7 00 reads as 183 and
// not as a huge value.
std::uint16_t lire_u16_le(std::string_view octets, std::size_t position)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(octets[position]) |
                                      (static_cast<unsigned>(static_cast<unsigned char>(octets[position + 1])) << 8U));
}

// The words of a comment; a comment of ours has exactly three.
std::optional<std::array<std::string_view, 3>> trois_mots(std::string_view commentaire)
{
    std::array<std::string_view, 3> mots{};
    for (std::size_t i = 0; i < mots.size(); ++i) {
        const auto fin = commentaire.find(' ');
        const bool dernier = i + 1 == mots.size();
        // Every word but the last must be followed by a space, and the last must not be. "a b"
        // therefore fails at i = 1 and "a b c d" at i = 2.
        if (dernier != (fin == std::string_view::npos)) {
            return std::nullopt;
        }
        mots[i] = commentaire.substr(0, fin);
        // A leading, doubled or trailing space yields an empty word, and the comment is refused.
        if (mots[i].empty()) {
            return std::nullopt;
        }
        commentaire = dernier ? std::string_view{} : commentaire.substr(fin + 1);
    }
    return mots;
}

} // namespace

std::string commentaire_de_programme(std::string_view plateforme, std::string_view version)
{
    return fmt::format("{} {} {}", mot_du_programme, plateforme, version);
}

Resultat<void> verifier_le_programme_publie(std::string_view octets, std::string_view signature, std::string_view cle,
                                            std::string_view plateforme, std::string_view version)
{
    const auto lue = lire_la_version(version);
    if (!lue) {
        return Echec(fmt::format("version illisible : {}", lue.error()));
    }
    // The expected comment is built from this text, so the caller's own spelling of the version
    // does not matter.
    const std::string canonique = lue->texte();
    auto commentaire = verifier_la_signature(octets, signature, cle);
    if (!commentaire) {
        return Echec(std::move(commentaire.error()));
    }
    // This exact comparison is what decides; splitting into words merely picks the message. Once
    // the product word and the platform agree, the version is what differs, hence the last return
    // without a test.
    if (*commentaire != commentaire_de_programme(plateforme, canonique)) {
        const auto mots = trois_mots(*commentaire);
        if (!mots || (*mots)[0] != mot_du_programme) {
            return Echec(fmt::format("signature faite pour autre chose : {}", commentaire_cite(*commentaire)));
        }
        if ((*mots)[1] != plateforme) {
            return Echec(fmt::format("signature d'une autre plateforme : {} au lieu de {}", (*mots)[1], plateforme));
        }
        return Echec(fmt::format("signature d'une autre version : {} au lieu de {}", (*mots)[2], canonique));
    }
    return verifier_le_format_du_programme(octets, plateforme);
}

Resultat<void> verifier_le_format_du_programme(std::string_view octets, std::string_view plateforme)
{
    if (plateforme.starts_with("windows-")) {
        return verifier_le_format_pe(octets, plateforme);
    }
    const auto machine = machine_de(plateforme);
    if (!machine) {
        return Echec(fmt::format("fichier refuse : plateforme inconnue {}", plateforme));
    }
    // e_ident (16 bytes), then e_type and e_machine; a 64-bit header is 64 bytes.
    constexpr std::size_t entete_elf64 = 64;
    // The size test also covers the fixed offsets read below, the highest being byte 19. The
    // literal is in two pieces because "E" is a hexadecimal digit and would otherwise be read as
    // part of the \x7f escape.
    if (octets.size() < entete_elf64 || !octets.starts_with("\x7f"
                                                            "ELF")) {
        return Echec("fichier refuse : ce n'est pas un programme ELF");
    }
    if (octets[4] != 2) {
        return Echec("fichier refuse : programme qui n'est pas en 64 bits");
    }
    if (octets[5] != 1) {
        return Echec("fichier refuse : programme gros-boutiste");
    }
    const std::uint16_t type = lire_u16_le(octets, 16);
    if (type != 2 && type != 3) { // ET_EXEC, ET_DYN
        return Echec(fmt::format("fichier refuse : fichier ELF de type {}, pas un programme", type));
    }
    // For "linux-x86_64" the expected value is 62, so an AArch64 program is refused with "(ELF
    // 183)".
    if (const std::uint16_t m = lire_u16_le(octets, 18); m != *machine) {
        return Echec(fmt::format("fichier refuse : programme pour une autre machine (ELF {})", m));
    }
    return {};
}

Resultat<std::string> version_du_programme(std::string_view octets)
{
    // A version text is short: a longer run is not ours.
    constexpr std::size_t version_maximale = 64;
    std::optional<std::string> trouvee;
    // Each occurrence is examined, the search resuming one byte after the last hit. Several copies
    // of the same version are accepted.
    for (auto i = octets.find(marque_de_version); i != std::string_view::npos;
         i = octets.find(marque_de_version, i + 1)) {
        // One byte beyond the limit is taken so that a 64-byte text still has its NUL in view;
        // with 65 bytes or more before the NUL, none is found and the occurrence is skipped.
        const auto suite = octets.substr(i + marque_de_version.size(), version_maximale + 1);
        const auto fin = suite.find('\0');
        if (fin == std::string_view::npos || fin == 0) {
            continue; // the marker's own text, in code that looks for it
        }
        const auto lue = lire_la_version(suite.substr(0, fin));
        if (!lue) {
            continue;
        }
        if (trouvee && *trouvee != lue->texte()) {
            return Echec(
                fmt::format("fichier refuse : le programme se dit a la fois {} et {}", *trouvee, lue->texte()));
        }
        trouvee = lue->texte();
    }
    if (!trouvee) {
        return Echec("fichier refuse : le programme ne dit pas sa version");
    }
    return *trouvee;
}

Resultat<void> verifier_la_version_du_programme(std::string_view octets, std::string_view version)
{
    const auto attendue = lire_la_version(version);
    if (!attendue) {
        return Echec(fmt::format("version illisible : {}", attendue.error()));
    }
    auto portee = version_du_programme(octets);
    if (!portee) {
        return Echec(std::move(portee.error()));
    }
    if (*portee != attendue->texte()) {
        return Echec(fmt::format("fichier refuse : ce programme est la version {}, pas {} (construit sans "
                                 "-DQUILLMOOR_VERSION={} ?)",
                                 *portee, attendue->texte(), attendue->texte()));
    }
    return {};
}

} // namespace quillmoor::maj

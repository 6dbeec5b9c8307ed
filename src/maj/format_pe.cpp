/*
 * Decides from the headers alone whether bytes are a 64-bit Windows executable for a given
 * platform. The path runs from the DOS header to the PE signature, the COFF header and the
 * optional header, and each range is checked before it is read because the reading helper checks
 * nothing.
 */
#include "maj/format_pe.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>

namespace quillmoor::maj {
namespace {

struct Machine {
    std::string_view plateforme;
    std::uint16_t pe; // IMAGE_FILE_HEADER.Machine
};
// A platform without a row here is refused, whatever the file.
constexpr std::array<Machine, 2> machines{{
    {"windows-x86_64", 0x8664},  // IMAGE_FILE_MACHINE_AMD64
    {"windows-aarch64", 0xAA64}, // IMAGE_FILE_MACHINE_ARM64
}};

constexpr std::uint16_t image_executable = 0x0002; // IMAGE_FILE_EXECUTABLE_IMAGE
constexpr std::uint16_t image_dll = 0x2000;        // IMAGE_FILE_DLL
constexpr std::uint16_t pe32_plus = 0x020B;        // IMAGE_NT_OPTIONAL_HDR64_MAGIC
constexpr std::size_t entete_dos = 64;
constexpr std::size_t entete_coff = 20;

std::optional<std::uint16_t> machine_de(std::string_view plateforme)
{
    for (const auto& m : machines) {
        if (m.plateforme == plateforme) {
            return m.pe;
        }
    }
    return std::nullopt;
}

// Reads a little-endian number of at most 4 bytes; the caller guarantees the range. Bytes 64 86
// (hex) give 0x8664. Without the unsigned cast, 0x86 could be sign-extended and spoil the upper
// bits.
std::uint32_t lire_le(std::string_view octets, std::size_t position, std::size_t taille)
{
    std::uint32_t valeur = 0;
    for (std::size_t i = 0; i < taille; ++i) {
        valeur |= static_cast<std::uint32_t>(static_cast<unsigned char>(octets[position + i])) << (8U * i);
    }
    return valeur;
}

} // namespace

Resultat<void> verifier_le_format_pe(std::string_view octets, std::string_view plateforme)
{
    const auto machine = machine_de(plateforme);
    if (!machine) {
        return Echec(fmt::format("fichier refuse : plateforme inconnue {}", plateforme));
    }
    if (octets.size() < entete_dos || !octets.starts_with("MZ")) {
        return Echec("fichier refuse : ce n'est pas un programme Windows");
    }
    // e_lfanew: where the PE header starts. It comes from the file: checked
    // against the file's size before anything is read there.
    const std::uint32_t pe = lire_le(octets, 0x3C, 4);
    // The first test keeps the subtraction from wrapping. 26 bytes must follow: in a 1000-byte
    // file, offset 974 passes and 975 is refused. The explicit length 4 keeps the signature's two
    // zero bytes.
    if (pe > octets.size() || octets.size() - pe < 4 + entete_coff + 2 ||
        octets.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
        return Echec("fichier refuse : ce n'est pas un programme Windows");
    }
    const std::size_t coff = pe + 4;
    const auto m = static_cast<std::uint16_t>(lire_le(octets, coff, 2));
    const auto taille_optionnelle = lire_le(octets, coff + 16, 2);
    const auto caracteristiques = static_cast<std::uint16_t>(lire_le(octets, coff + 18, 2));
    const std::size_t optionnel = coff + entete_coff;
    // The declared header must hold its 2-byte magic and fit in the file.
    if (taille_optionnelle < 2 || octets.size() - optionnel < taille_optionnelle) {
        return Echec("fichier refuse : ce n'est pas un programme Windows");
    }
    if (lire_le(octets, optionnel, 2) != pe32_plus) {
        return Echec("fichier refuse : programme qui n'est pas en 64 bits");
    }
    // Tested first because a DLL normally carries the executable flag too.
    if ((caracteristiques & image_dll) != 0) {
        return Echec("fichier refuse : bibliotheque (DLL), pas un programme");
    }
    if ((caracteristiques & image_executable) == 0) {
        return Echec("fichier refuse : fichier PE qui n'est pas un programme");
    }
    if (m != *machine) {
        return Echec(fmt::format("fichier refuse : programme pour une autre machine (PE 0x{:04x})", m));
    }
    return {};
}

} // namespace quillmoor::maj

// What the updater accepts as a Windows release: the installer, a 64-bit
// x86-64 program that is not a library, signed as this platform's release.
#include "aides_paquet.hpp"
#include "aides_pe.hpp"
#include "maj/format_pe.hpp"
#include "maj/publication.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor::maj {
namespace {

using namespace quillmoor::essais;

// Each row hands verifier_le_format_du_programme some bytes and a platform name and expects the
// exact refusal, so the table also fixes which reason wins when two apply: the 32-bit row has a
// foreign machine code (0x14C) as well, yet must be refused for not being 64-bit.
TEST(FormatPe, SeulUnProgrammeWindows64BitsDeCetteMachine)
{
    // One message serves files without a usable PE header, whether they are of another kind (ELF,
    // plain DOS) or a PE cut short or with offsets and sizes that lead outside it.
    const std::string pas_windows = "fichier refuse : ce n'est pas un programme Windows";
    std::string sans_signature_pe = programme_pe();
    // Offset 0x80 is where the built program has its PE signature. Spoiling one byte there leaves
    // the DOS part as it was, so a check that read only the start of the file would let this row
    // through.
    sans_signature_pe[0x80] = 'N';
    struct Cas {
        const char* nom;
        std::string octets;
        std::string plateforme;
        std::string erreur; // empty: accepted
    };
    // Rows name just the header fields they change. The start 0xFFFFFFFF matters because a bounds
    // check adding in 32 bits would wrap: 0xFFFFFFFF + 4 gives 3, which looks inside the file. The
    // cut at 40 bytes ends before e_lfanew, at offset 60; the cut at 0x90 ends 16 bytes after the
    // PE signature starts.
    const std::vector<Cas> cas{
        {"un programme x86-64", programme_pe(), "windows-x86_64", ""},
        {"un programme ARM64", programme_pe({.machine = 0xAA64}), "windows-aarch64", ""},
        {"un programme ARM64 pour x86-64", programme_pe({.machine = 0xAA64}), "windows-x86_64",
         "fichier refuse : programme pour une autre machine (PE 0xaa64)"},
        {"un programme x86-64 pour ARM64", programme_pe(), "windows-aarch64",
         "fichier refuse : programme pour une autre machine (PE 0x8664)"},
        {"un programme 32 bits", programme_pe({.machine = 0x14C, .caracteristiques = 0x0102, .magique = 0x010B}),
         "windows-x86_64", "fichier refuse : programme qui n'est pas en 64 bits"},
        {"une DLL", programme_pe({.caracteristiques = 0x2022}), "windows-x86_64",
         "fichier refuse : bibliotheque (DLL), pas un programme"},
        {"un objet sans image executable", programme_pe({.caracteristiques = 0x0020}), "windows-x86_64",
         "fichier refuse : fichier PE qui n'est pas un programme"},
        {"un programme ELF", programme_elf(), "windows-x86_64", pas_windows},
        {"un programme DOS sans en-tete PE", sans_signature_pe, "windows-x86_64", pas_windows},
        {"un en-tete PE annonce tres loin", programme_pe({.debut_pe = 0xFFFFFFFF}), "windows-x86_64", pas_windows},
        {"un en-tete PE qui deborde la fin", programme_pe({.debut_pe = 1020}), "windows-x86_64", pas_windows},
        {"un en-tete optionnel plus long que le fichier", programme_pe({.taille_optionnelle = 0xFFFF}),
         "windows-x86_64", pas_windows},
        {"un en-tete optionnel vide", programme_pe({.taille_optionnelle = 0}), "windows-x86_64", pas_windows},
        {"coupe au milieu de l'en-tete", programme_pe().substr(0, 0x90), "windows-x86_64", pas_windows},
        {"coupe avant e_lfanew", programme_pe().substr(0, 40), "windows-x86_64", pas_windows},
        {"une plateforme sans format", programme_pe(), "windows-i686",
         "fichier refuse : plateforme inconnue windows-i686"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = verifier_le_format_du_programme(c.octets, c.plateforme);
        if (c.erreur.empty()) {
            // r.error() is evaluated just when the expectation fails, so it is not read from an
            // accepted result.
            EXPECT_TRUE(r.has_value()) << r.error();
        } else {
            EXPECT_EQ(r, Resultat<void>(Echec(c.erreur)));
        }
    }
}

// Signature, signed comment and file format must agree. The Linux-signed row has good Windows
// bytes and fails on the comment; the ELF and DLL rows carry the right comment and fail on the
// bytes.
TEST(FormatPe, LaSignatureNommeLaPlateformeWindows)
{
    DossierTemporaire dossier;
    const std::string cle = texte_de_cle(fixture("cle-test.pub"));
    struct Cas {
        const char* nom;
        std::string octets;
        std::string commentaire;
        std::string erreur; // empty: accepted
    };
    const std::vector<Cas> cas{
        {"cette version pour Windows", programme_pe(), "quillmoor-programme windows-x86_64 0.1.175", ""},
        {"signe pour Linux", programme_pe(), "quillmoor-programme linux-x86_64 0.1.175",
         "signature d'une autre plateforme : linux-x86_64 au lieu de windows-x86_64"},
        {"un programme Linux signe pour Windows", programme_elf(), "quillmoor-programme windows-x86_64 0.1.175",
         "fichier refuse : ce n'est pas un programme Windows"},
        {"une DLL signee pour Windows", programme_pe({.caracteristiques = 0x2022}),
         "quillmoor-programme windows-x86_64 0.1.175", "fichier refuse : bibliotheque (DLL), pas un programme"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ecrire_le_fichier(dossier / "quillmoor-installation.exe", c.octets);
        // Signed once the file is written, since signer works from its path, and with the key that
        // matches cle in every row: a refusal then comes from the comment or the bytes, not from
        // the signature.
        const std::string signature =
            signer(dossier / "quillmoor-installation.exe", fixture("cle-test.key"), {false, c.commentaire});
        const auto r = verifier_le_programme_publie(c.octets, signature, cle, "windows-x86_64", "0.1.175");
        if (c.erreur.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error();
        } else {
            EXPECT_EQ(r, Resultat<void>(Echec(c.erreur)));
        }
    }
}

} // namespace
} // namespace quillmoor::maj

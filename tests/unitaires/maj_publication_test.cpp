// What the updater accepts as a program release: only a file the key signed as
// this platform's program of that very version, and that this machine can run.
#include "aides_paquet.hpp"
#include "commun/version.hpp"
#include "maj/publication.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quillmoor::maj {
namespace {

using namespace quillmoor::essais;
using ::testing::StartsWith;

// Every row is signed with the right key, so the signature itself holds and a refusal comes from
// the signed comment or from the bytes. Rows with a wrong comment keep a good program, and rows
// with wrong bytes keep the right comment, so that one cause is at work at a time.
TEST(ProgrammePublie, OnlyWhatWasSignedAsThisReleaseOfThisPlatformIsAccepted)
{
    DossierTemporaire dossier;
    const std::string cle = texte_de_cle(fixture("cle-test.pub"));
    const std::string programme = programme_elf();
    // The explicit length 4 keeps the final zero byte; without it the string would stop after
    // three bytes.
    const std::string gzip = std::string("\x1f\x8b\x08\x00", 4) + std::string(200, 'z'); // an interface bundle
    const std::string deb = "!<arch>\ndebian-binary   " + std::string(200, ' ');
    const std::string arm = programme_elf(1000, 183);
    // The machine code 62 is ELF's x86-64, which leaves the 32-bit class as the reason for the
    // refusal.
    const std::string elf32 = programme_elf(1000, 62, 1);
    std::string objet = programme_elf();
    // Byte 16 is the low byte of e_type, right after the 16 identification bytes; the expected
    // message repeats the value as "type 1".
    objet[16] = 1; // ET_REL: a compiled object, not a program

    struct Cas {
        const char* nom;
        std::string octets;
        std::string commentaire; // the trusted comment signed with the test key
        std::string erreur;      // empty: accepted; otherwise the start of the error
    };
    // The version is compared as text: v0.1.175 is refused though it names the same release. The
    // comment must have exactly three words, the first being quillmoor-programme, so a fourth word
    // makes it a signature for something else rather than a version error.
    const std::vector<Cas> cas{
        {"this release", programme, "quillmoor-programme linux-x86_64 0.1.175", ""},
        {"signed as an older release (a downgrade)", programme, "quillmoor-programme linux-x86_64 0.1.170",
         "signature d'une autre version : 0.1.170 au lieu de 0.1.175"},
        {"a version written otherwise", programme, "quillmoor-programme linux-x86_64 v0.1.175",
         "signature d'une autre version : v0.1.175 au lieu de 0.1.175"},
        {"another platform's build", programme, "quillmoor-programme linux-aarch64 0.1.175",
         "signature d'une autre plateforme : linux-aarch64 au lieu de linux-x86_64"},
        {"another product word", programme, "quillmoor-outil linux-x86_64 0.1.175",
         "signature faite pour autre chose : \"quillmoor-outil linux-x86_64 0.1.175\""},
        {"an interface bundle's comment", programme, "quillmoor-interface 0.1.175",
         "signature faite pour autre chose : \"quillmoor-interface 0.1.175\""},
        {"minisign's default comment", programme, "timestamp:1765650000\tfile:quillmoor\thashed",
         "signature faite pour autre chose : \"timestamp:1765650000\tfile:quillmoor\thashed\""},
        {"one word too many", programme, "quillmoor-programme linux-x86_64 0.1.175 beta",
         "signature faite pour autre chose : "},
        {"a bundle signed as a program", gzip, "quillmoor-programme linux-x86_64 0.1.175",
         "fichier refuse : ce n'est pas un programme ELF"},
        {"a Debian package signed as a program", deb, "quillmoor-programme linux-x86_64 0.1.175",
         "fichier refuse : ce n'est pas un programme ELF"},
        {"an ARM program signed for x86-64", arm, "quillmoor-programme linux-x86_64 0.1.175",
         "fichier refuse : programme pour une autre machine (ELF 183)"},
        {"a 32-bit program", elf32, "quillmoor-programme linux-x86_64 0.1.175",
         "fichier refuse : programme qui n'est pas en 64 bits"},
        {"an object file", objet, "quillmoor-programme linux-x86_64 0.1.175",
         "fichier refuse : fichier ELF de type 1, pas un programme"},
        {"a header cut short", programme.substr(0, 40), "quillmoor-programme linux-x86_64 0.1.175",
         "fichier refuse : ce n'est pas un programme ELF"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ecrire_le_fichier(dossier / "fichier", c.octets);
        const std::string signature = signer(dossier / "fichier", fixture("cle-test.key"), {false, c.commentaire});
        const auto r = verifier_le_programme_publie(c.octets, signature, cle, "linux-x86_64", "0.1.175");
        if (c.erreur.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error();
        } else {
            // An ASSERT, because error() may be read just when r failed. Comparing the start of
            // the message lets the row with one word too many leave out the quoted comment.
            ASSERT_FALSE(r.has_value());
            EXPECT_THAT(r.error(), StartsWith(c.erreur));
        }
    }
}

// One signature serves the whole test and each later call changes one input, which shows at what
// point verifier_le_programme_publie gives up.
TEST(ProgrammePublie, TheSignatureIsCheckedBeforeItsComment)
{
    DossierTemporaire dossier;
    const std::string programme = programme_elf();
    ecrire_le_fichier(dossier / "quillmoor", programme);
    const std::string signature = signer(dossier / "quillmoor", fixture("cle-test.key"),
                                         {false, commentaire_de_programme("linux-x86_64", "1.0.0")});
    const std::string cle = texte_de_cle(fixture("cle-test.pub"));

    EXPECT_TRUE(verifier_le_programme_publie(programme, signature, cle, "linux-x86_64", "1.0.0"));
    std::string change = programme;
    // Byte 500 lies beyond the 64-byte ELF header, so the file still looks like a program and the
    // comment still names the right release; only the signature can tell the change.
    change[500] ^= 1;
    EXPECT_EQ(verifier_le_programme_publie(change, signature, cle, "linux-x86_64", "1.0.0"),
              Resultat<void>(Echec("signature refusee")));
    // Here the expected version is the unusable input, as 1.0 has two numbers. It is refused as
    // unreadable rather than as different from the signed 1.0.0, and the end of the message is
    // taken from lire_la_version so that both keep the same wording.
    EXPECT_EQ(verifier_le_programme_publie(programme, signature, cle, "linux-x86_64", "1.0"),
              Resultat<void>(Echec("version illisible : " + lire_la_version("1.0").error())));
    // A processor the program knows no release format for.
    EXPECT_EQ(verifier_le_format_du_programme(programme, "linux-riscv64"),
              Resultat<void>(Echec("fichier refuse : plateforme inconnue linux-riscv64")));
}

// The version a program file carries, as the release tool reads it.
TEST(VersionDuProgramme, TheOneVersionAfterTheMark)
{
    const std::string marque = "QUILLMOOR_VERSION_DU_PROGRAMME=";
    // Built by count, since a "\0" literal would convert to an empty string and the versions below
    // would lose their end.
    const std::string nul(1, '\0');
    struct Cas {
        const char* nom;
        // The ELF prefixes are written as two literals because a \x escape takes in every hex
        // digit that follows: \x7fE would be read as one number.
        std::string octets;
        Resultat<std::string> attendu;
    };
    // A mark counts when a readable version follows it up to a zero byte. In the second row the
    // first mark is followed by the zero byte at once, so it is passed over and the search goes on
    // to 1.2.3-rc.1. Repeats of one version agree; two different ones are refused with both named,
    // in the order found.
    const Cas cas[] = {
        {"marked",
         "\x7f"
         "ELF...." +
             marque + "0.1.174" + nul + "...",
         std::string("0.1.174")},
        // Code that looks for the mark holds its text alone.
        {"the mark's own text first", marque + nul + "..." + marque + "1.2.3-rc.1" + nul, std::string("1.2.3-rc.1")},
        {"the same version twice", marque + "0.1.174" + nul + marque + "0.1.174" + nul, std::string("0.1.174")},
        {"two versions", marque + "0.1.174" + nul + marque + "0.1.175" + nul,
         Echec("fichier refuse : le programme se dit a la fois 0.1.174 et 0.1.175")},
        {"no mark",
         "\x7f"
         "ELF....",
         Echec("fichier refuse : le programme ne dit pas sa version")},
        {"not a version after it", marque + "v1" + nul, Echec("fichier refuse : le programme ne dit pas sa version")},
        {"no end to it", marque + "0.1.174", Echec("fichier refuse : le programme ne dit pas sa version")},
        {"a run too long to be a version", marque + std::string(200, '1') + nul,
         Echec("fichier refuse : le programme ne dit pas sa version")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(maj::version_du_programme(c.octets), c.attendu);
    }
    // A version that reads well but is not the expected one gets its own message, with both
    // numbers and the build option that sets it.
    EXPECT_EQ(maj::verifier_la_version_du_programme(marque + "0.1.174" + nul, "0.1.175"),
              Resultat<void>(Echec("fichier refuse : ce programme est la version 0.1.174, pas 0.1.175 (construit "
                                   "sans -DQUILLMOOR_VERSION=0.1.175 ?)")));
    EXPECT_TRUE(maj::verifier_la_version_du_programme(marque + "0.1.174" + nul, "0.1.174").has_value());
}

} // namespace
} // namespace quillmoor::maj

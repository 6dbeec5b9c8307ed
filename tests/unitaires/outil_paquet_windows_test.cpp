// quillmoor-paquet for a Windows release (the installer): signed, published and
// checked as the Windows program's updater checks it.
#include "aides_paquet.hpp"
#include "aides_pe.hpp"
#include "maj/document.hpp"
#include "maj/publication.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor::essais {
namespace {

// Result of one run of the tool. The code stays -1 until a run fills it in, so an unfilled value
// cannot pass for a success.
struct Sortie {
    int code = -1;
    std::string erreurs;
};

// Runs the tool through a shell command line, quoting the program and each argument so that a path
// with a space stays one word. The error text passes through a file in d, which must therefore
// still exist during the call.
Sortie outil(const DossierTemporaire& d, const std::vector<std::string>& arguments)
{
    std::string commande = entre_guillemets(QUILLMOOR_OUTIL_PAQUET);
    for (const auto& a : arguments) {
        commande += " " + entre_guillemets(a);
    }
    // With an empty standard input, a tool that waits for a reply gets end of file instead of
    // blocking the test. The 2> redirection truncates erreurs.txt, so a run does not see the
    // errors of the one before it.
    commande += " </dev/null >/dev/null 2>" + entre_guillemets(d / "erreurs.txt");
    // Braced initialisers are evaluated left to right, so the command has ended before its error
    // file is read. As ordinary function arguments, the two calls could run in either order.
    return {lancer(commande), lire_le_fichier_entier(d / "erreurs.txt")};
}

TEST(OutilPaquetWindows, PublieEtVerifieUnInstallateur)
{
    DossierTemporaire d;
    const auto installateur = (d / "quillmoor-installation.exe").string();
    ecrire_le_fichier(installateur, programme_pe({}, 4000));
    const auto cle = fixture("cle-test.pub").string();

    auto e = outil(d, {"signer", installateur, "--programme", "0.1.175", "--plateforme", "windows-x86_64", "-s",
                       fixture("cle-test.key").string()});
    ASSERT_EQ(e.code, 0) << e.erreurs;
    // signer was given no output name: the signature is expected beside the installer, under its
    // name plus .minisig.
    e = outil(d, {"verifier", installateur, installateur + ".minisig", cle, "--programme", "0.1.175", "--plateforme",
                  "windows-x86_64"});
    EXPECT_EQ(e.code, 0) << e.erreurs;
    e = outil(d, {"publication", "programme", installateur, "0.1.175", "--url",
                  "https://exemple.fr/telechargements/quillmoor-installation.exe", "-p", cle, "--plateforme",
                  "windows-x86_64", "-o", (d / "latest.json").string()});
    ASSERT_EQ(e.code, 0) << e.erreurs;

    // 0.1.174 is one below the published 0.1.175, so an offer is due: the outer result says the
    // document could be read, the inner optional that it offers something.
    const auto lue =
        maj::lire_le_document_de_version(lire_le_fichier_entier(d / "latest.json"), "windows-x86_64", "0.1.174");
    ASSERT_TRUE(lue.has_value()) << lue.error();
    ASSERT_TRUE(lue->has_value());
    const auto juge =
        maj::verifier_le_programme_publie(lire_le_fichier_entier(installateur), (*lue)->signature,
                                          texte_de_cle(fixture("cle-test.pub")), "windows-x86_64", (*lue)->version);
    EXPECT_TRUE(juge.has_value()) << juge.error();
}

TEST(OutilPaquetWindows, RefuseCeQueLeProgrammeWindowsRefuserait)
{
    DossierTemporaire d;
    const auto chemin = [&](const char* nom) { return (d / nom).string(); };
    ecrire_le_fichier(chemin("linux"), programme_elf());
    ecrire_le_fichier(chemin("bibliotheque.dll"), programme_pe({.caracteristiques = 0x2022}));
    ecrire_le_fichier(chemin("x86.exe"), programme_pe({.machine = 0x14C, .magique = 0x010B}));
    const struct {
        const char* nom;
        std::string fichier;
        std::string erreur; // the last line
    } cas[] = {
        {"un programme Linux", chemin("linux"),
         chemin("linux") + " : fichier refuse : ce n'est pas un programme Windows"},
        {"une DLL", chemin("bibliotheque.dll"),
         chemin("bibliotheque.dll") + " : fichier refuse : bibliotheque (DLL), pas un programme"},
        {"un installateur 32 bits", chemin("x86.exe"),
         chemin("x86.exe") + " : fichier refuse : programme qui n'est pas en 64 bits"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto e = outil(d, {"signer", c.fichier, "--programme", "0.1.175", "--plateforme", "windows-x86_64", "-s",
                                 fixture("cle-test.key").string()});
        EXPECT_EQ(e.code, 1);
        // Compared whole: the refusal must be the sole line on the error output.
        EXPECT_EQ(e.erreurs, c.erreur + "\n");
        EXPECT_FALSE(std::filesystem::exists(c.fichier + ".minisig"));
    }
}

} // namespace
} // namespace quillmoor::essais

// Starting the update's installer: what is written where, what happens when it
// cannot be written or started, and the earlier installers cleared away.
// (Started for real, by a program that then ends, in tests/windows/installation.)
#include "memoire/dossier_temporaire.hpp"
#include "plateforme/windows/installateur_nsis.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using plateforme::systeme::creer_installateur_nsis;
using plateforme::systeme::lancer_l_installateur;
using plateforme::systeme::retirer_les_anciens_installateurs;
using ::testing::StartsWith;

// Sorted, since directory_iterator gives entries in no specified order and the tests compare whole
// lists. Subfolders are listed along with files.
std::vector<std::string> noms(const fs::path& dossier)
{
    std::vector<std::string> n;
    for (const auto& f : fs::directory_iterator(dossier)) {
        n.push_back(f.path().filename().string());
    }
    std::ranges::sort(n);
    return n;
}

TEST(InstallateurNsis, CeQuiNePeutEtreNiEcritNiLanceNeLaisseRien)
{
    memoire::DossierTemporaire d;
    struct Cas {
        const char* nom;
        fs::path dossier;
        std::string octets;
        std::string erreur; // its start
    };
    // The first two cases fail at the writing, so their bytes never matter. The last has a usable
    // folder and fails only at the start, once its 600 bytes are on disk: that file must then be
    // removed.
    const Cas cas[] = {
        {"un dossier qui n'existe pas", d.chemin() / "absent", "MZ", "installateur non ecrit : "},
        {"pas de dossier", fs::path(), "MZ", "installateur non ecrit : dossier temporaire introuvable"},
        {"des octets qui ne sont pas un programme", d.chemin(), std::string(600, 'x'), "installateur non lance : "},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = lancer_l_installateur(c.octets, c.dossier);
        ASSERT_FALSE(r.has_value());
        EXPECT_THAT(r.error(), StartsWith(c.erreur));
        // Looks at the parent folder in each case, so creating "absent" on the way would fail here
        // too.
        EXPECT_EQ(noms(d.chemin()), std::vector<std::string>{});
    }
}

TEST(InstallateurNsis, SeulsLesInstallateursLaissesSontRetires)
{
    memoire::DossierTemporaire d;
    // Only the first two have the full form: the prefix, six characters, then .exe at the very
    // end. "trop-long" has nine characters.
    for (const char* nom : {"quillmoor-installation-ab12cd.exe", "quillmoor-installation-zz99zz.exe",
                            "quillmoor-installation-trop-long.exe", "quillmoor-installation-ab12cd.exe.txt",
                            "autre-ab12cd.exe", "quillmoor.exe"}) {
        // The temporary stream closes at the end of the statement; Windows could refuse to delete
        // a file still open.
        std::ofstream(d.chemin() / nom) << "x";
    }
    // "dossie" has six characters, so this name fits the form: only being a folder spares it.
    fs::create_directories(d.chemin() / "quillmoor-installation-dossie.exe");
    retirer_les_anciens_installateurs(d.chemin());
    // In the order noms() sorts: '-' comes before '.', which puts quillmoor.exe last.
    EXPECT_EQ(noms(d.chemin()), (std::vector<std::string>{"autre-ab12cd.exe", "quillmoor-installation-ab12cd.exe.txt",
                                                          "quillmoor-installation-dossie.exe",
                                                          "quillmoor-installation-trop-long.exe", "quillmoor.exe"}));
}

TEST(InstallateurNsis, UnProgrammeSansCheminNePeutSeMettreAJour)
{
    const auto installateur = creer_installateur_nsis({});
    EXPECT_EQ(installateur->plateforme(), "windows-x86_64");
    // Stops the test here when empty, as the next line dereferences it.
    ASSERT_TRUE(installateur->obstacle().has_value());
    EXPECT_EQ(installateur->obstacle()->empechement, plateforme::Empechement::programme_introuvable);
    // Nothing here creates this file: a path that is not empty is enough to lift the obstacle.
    EXPECT_FALSE(creer_installateur_nsis("C:/Programmes/quillmoor.exe")->obstacle().has_value());
}

} // namespace
} // namespace quillmoor

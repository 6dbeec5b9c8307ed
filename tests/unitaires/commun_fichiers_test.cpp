#include "commun/fichiers.hpp"
#include "memoire/dossier_temporaire.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;

TEST(LireLeFichier, ResteDansSaLimite)
{
    const memoire::DossierTemporaire dossier;
    const fs::path chemin = dossier.chemin() / "f";
    ASSERT_TRUE(ecrire_durablement(chemin, std::string(70'000, 'x')));

    struct Cas {
        std::uintmax_t limite;
        bool lu;
    };
    for (const Cas& c : {Cas{sans_limite, true}, Cas{70'000, true}, Cas{69'999, false}, Cas{0, false}}) {
        const auto lu = lire_le_fichier(chemin, c.limite);
        EXPECT_EQ(lu.has_value(), c.lu) << c.limite;
        if (!lu) {
            EXPECT_EQ(lu.error(), "plus de " + std::to_string(c.limite) + " octets");
        }
    }
    EXPECT_FALSE(lire_le_fichier(dossier.chemin() / "absent"));
}

TEST(RemplacerAtomiquement, LAncienFichierOuLeNouveauEntierJamaisUnMorceau)
{
    const memoire::DossierTemporaire dossier;
    const fs::path chemin = dossier.chemin() / "etat.json";
    ASSERT_TRUE(remplacer_atomiquement(chemin, "ancien"));
    ASSERT_TRUE(remplacer_atomiquement(chemin, "nouveau"));
    EXPECT_EQ(lire_le_fichier(chemin).value_or(""), "nouveau");
    EXPECT_FALSE(fs::exists(dossier.chemin() / "etat.json.part"));

    // A rename that cannot happen (a folder holds the name) keeps what was
    // there and leaves no partial file behind.
    const fs::path occupe = dossier.chemin() / "occupe";
    fs::create_directories(occupe / "dedans");
    EXPECT_FALSE(remplacer_atomiquement(occupe, "texte"));
    EXPECT_TRUE(fs::is_directory(occupe / "dedans"));
    EXPECT_FALSE(fs::exists(dossier.chemin() / "occupe.part"));
}

} // namespace
} // namespace quillmoor

/*
 * Checks where the token is kept and how it moves: the vault is read first, then the older
 * token.dat, whose trimmed text goes into the vault before the file is removed. Each test prepares
 * the two stores, calls one function and looks at both afterwards, because a token must not be
 * lost between them. Vault failures are simulated by giving `coffre.indisponible` a text. The
 * onboarding flag, a file in the same data folder, is covered at the end. The fixture changes
 * APPDATA for the whole process, so these tests cannot run side by side in one process.
 */
#include "bureau/jeton.hpp"
#include "memoire/bureau_memoire.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/environnement.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quillmoor {
namespace {

using namespace quillmoor::bureau;

using bureau::dossier_des_donnees;
using bureau::effacer_le_jeton;
using bureau::enregistrer_le_jeton;
using bureau::lire_le_jeton;
using bureau::onboarding_fait;
using bureau::regler_l_onboarding;

namespace fs = std::filesystem;

// Used twice by the code under test: as the folder name under APPDATA and, after "default.", as
// the key in the vault.
constexpr std::string_view id = "fr.brenvik.dashboard";

// Each test gets its own APPDATA, so the roaming folder is a temporary one.
class JetonTest : public ::testing::Test {
protected:
    JetonTest()
    {
        // Copied at once, because the pointer from getenv may no longer be valid after the
        // variable is changed.
        if (const char* avant = std::getenv("APPDATA")) {
            appdata_avant_ = avant;
        }
        // Only the path is set. The folder is not created, and `DossierCreeAvecSesParents` relies
        // on that.
        appdata = temporaire.chemin() / "roaming";
        memoire::fixer_la_variable("APPDATA", appdata.string().c_str());
    }
    // Removes the variable if it was not set before, rather than leaving it empty, so later tests
    // find the environment as it was.
    ~JetonTest() override
    {
        if (appdata_avant_) {
            memoire::fixer_la_variable("APPDATA", appdata_avant_->c_str());
        } else {
            memoire::fixer_la_variable("APPDATA", nullptr);
        }
    }

    fs::path dossier() const { return appdata / id; }
    fs::path fichier_du_jeton() const { return dossier() / "token.dat"; }

    // Binary mode keeps "\r\n" exactly as the case gives it. The temporary stream closes within
    // the statement, so the file is complete, and can be deleted on Windows, when the tested call
    // starts.
    void ecrire_le_fichier(std::string_view contenu) const
    {
        fs::create_directories(dossier());
        std::ofstream(fichier_du_jeton(), std::ios::binary) << contenu;
    }

    // Looks into the map directly, so it works even while `indisponible` is set. No entry gives
    // nullopt, which differs from an entry holding an empty string.
    std::optional<std::string> dans_le_coffre() const
    {
        auto it = coffre.secrets.find(fmt::format("default.{}", id));
        return it == coffre.secrets.end() ? std::nullopt : std::optional(it->second);
    }

    memoire::DossierTemporaire temporaire;
    fs::path appdata;
    memoire::CoffreMemoire coffre;

private:
    std::optional<std::string> appdata_avant_;
};

TEST_F(JetonTest, AncienFichierSansEntreeDansLeCoffre)
{
    struct Cas {
        const char* nom;
        std::string contenu;
        std::optional<std::string> jeton; // what token_get answers
    };
    // Trimming covers Unicode blanks such as U+00A0, U+3000 and U+2029, at both ends only. The
    // last two cases are not valid UTF-8: \xFF never occurs in it, and \xE2\x82 is a three-byte
    // character short of its last byte.
    const Cas cas[] = {
        {"saut de ligne final retire", "abc.def\n", "abc.def"},
        {"espaces Unicode des deux cotes", "\u00A0\u3000 abc.def\r\n\u2029", "abc.def"},
        {"espaces interieurs gardes", " a b ", "a b"},
        {"seulement des espaces", " \t\r\n\u00A0", std::nullopt},
        {"vide", "", std::nullopt},
        {"pas de l'UTF-8", "abc\xff\xfe", std::nullopt},
        {"UTF-8 tronque", "abc\xE2\x82", std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // The previous case may have moved its token into the vault, where it would answer before
        // the new file.
        coffre.secrets.clear();
        ecrire_le_fichier(c.contenu);

        EXPECT_EQ(lire_le_jeton(coffre, id), c.jeton);
        EXPECT_EQ(dans_le_coffre(), c.jeton) << "le jeton lu passe dans le coffre, rien d'autre";
        EXPECT_EQ(fs::exists(fichier_du_jeton()), !c.jeton) << "le fichier ne disparait que deplace";
        if (c.jeton) {
            EXPECT_EQ(lire_le_jeton(coffre, id), c.jeton) << "la lecture suivante vient du coffre";
        }
    }
}

TEST_F(JetonTest, SansCoffreNiFichier)
{
    EXPECT_EQ(lire_le_jeton(coffre, id), std::nullopt);
    // A failing vault and no file still give "no token": this function has no way to return an
    // error.
    coffre.indisponible = "service de secrets absent";
    EXPECT_EQ(lire_le_jeton(coffre, id), std::nullopt);
}

TEST_F(JetonTest, CoffreIndisponibleLeFichierResteEtRepondChaqueFois)
{
    ecrire_le_fichier("jeton.du-fichier\n");
    coffre.indisponible = "service de secrets absent";
    // Twice, because a first read that consumed the file while the vault was down would lose the
    // token on the second.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lire_le_jeton(coffre, id), "jeton.du-fichier");
        EXPECT_TRUE(fs::exists(fichier_du_jeton()));
    }
    coffre.indisponible.reset();
    EXPECT_EQ(lire_le_jeton(coffre, id), "jeton.du-fichier");
    EXPECT_FALSE(fs::exists(fichier_du_jeton())) << "le deplacement reussit des que le coffre revient";
}

TEST_F(JetonTest, LeCoffrePasseAvantLeFichierQuiEstSupprime)
{
    // The file is removed although its content was not used: left there, its older token could
    // come back once the vault is emptied.
    coffre.secrets["default.fr.brenvik.dashboard"] = "du.coffre";
    ecrire_le_fichier("du.fichier");
    EXPECT_EQ(lire_le_jeton(coffre, id), "du.coffre");
    EXPECT_FALSE(fs::exists(fichier_du_jeton()));

    // An empty entry in the vault counts as a token, unlike an empty token.dat, which gives none.
    coffre.secrets["default.fr.brenvik.dashboard"] = "";
    EXPECT_EQ(lire_le_jeton(coffre, id), "") << "un jeton vide est rendu tel qu'il est garde";
}

// A secret that does not decode is no token: the page would be handed a mangled
// one and signed out, and the old file, its only good copy, would be gone.
TEST_F(JetonTest, UnSecretQuiNEstPasDeLUtf8RenvoieAuFichier)
{
    struct Cas {
        const char* nom;
        std::optional<std::string> fichier; // none: no token.dat
        std::optional<std::string> jeton;
        bool fichier_garde;
    };
    // The last flag tells whether token.dat exists after the read. It is false in the first case
    // because the file was moved, and in the third because there never was one.
    const Cas cas[] = {
        {"le fichier repond et passe dans le coffre", "du.fichier\n", "du.fichier", false},
        {"un fichier de blancs reste en place", " \n", std::nullopt, true},
        {"sans fichier, aucun jeton", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // The file may already be gone, and the overload with an error code accepts that without
        // throwing.
        std::error_code ignoree;
        fs::remove(fichier_du_jeton(), ignoree);
        if (c.fichier) {
            ecrire_le_fichier(*c.fichier);
        }
        // Set again for each case, since the first one replaces it with the token from the file.
        coffre.secrets["default.fr.brenvik.dashboard"] = "abc\xff\xfe";

        EXPECT_EQ(lire_le_jeton(coffre, id), c.jeton);
        EXPECT_EQ(fs::exists(fichier_du_jeton()), c.fichier_garde);
        // With no usable token to put in its place, the undecodable secret must stay as it was and
        // not be erased.
        EXPECT_EQ(dans_le_coffre(), c.jeton.value_or("abc\xff\xfe")) << "seul un jeton lisible remplace le secret";
    }
}

TEST_F(JetonTest, EnregistrerGardeLeJetonTelQuelEtSupprimeLeFichier)
{
    ecrire_le_fichier("ancien");
    // The blank and the line end are kept: trimming applies only to the text of token.dat, not to
    // a token handed over for saving.
    ASSERT_TRUE(enregistrer_le_jeton(coffre, id, " a.b\n"));
    EXPECT_EQ(dans_le_coffre(), " a.b\n");
    EXPECT_FALSE(fs::exists(fichier_du_jeton()));

    coffre.indisponible = "coffre verrouille";
    EXPECT_EQ(enregistrer_le_jeton(coffre, id, "x"), Resultat<void>(Echec("coffre verrouille")));
}

// The limit of 2560 bytes is counted in UTF-16, two bytes a unit, hence 1280 units whatever the
// length in UTF-8.
TEST_F(JetonTest, LimiteDuCoffreEnUnitesUtf16)
{
    const std::string emoji = "\U0001F600"; // two UTF-16 code units
    struct Cas {
        const char* nom;
        std::string jeton;
        bool accepte;
    };
    // Repeats a whole string, which the std::string(n, c) constructor can do only for a single
    // char.
    const auto fois = [](std::string_view motif, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += motif;
        }
        return s;
    };
    // Both 1280 "é" and 640 emojis take 2560 bytes in UTF-8, and both fit. Counting characters
    // instead would wrongly accept 1280 emojis, which are 2560 units.
    const Cas cas[] = {
        {"1280 unites ASCII", std::string(1280, 'a'), true},
        {"1281 unites ASCII", std::string(1281, 'a'), false},
        {"1280 unites en caracteres accentues (2 octets UTF-8)", fois("é", 1280), true},
        {"640 emojis = 1280 unites", fois(emoji, 640), true},
        {"640 emojis et un a = 1281 unites", fois(emoji, 640) + "a", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Gives the refused cases something to preserve: a token that is too long must not erase
        // the one already stored.
        coffre.secrets["default.fr.brenvik.dashboard"] = "precedent";
        const auto r = enregistrer_le_jeton(coffre, id, c.jeton);
        EXPECT_EQ(r.has_value(), c.accepte);
        if (c.accepte) {
            EXPECT_EQ(dans_le_coffre(), c.jeton);
        } else {
            // Both refused cases have 1281 units, and 1281 * 2 = 2562, so one message serves for
            // the two.
            EXPECT_EQ(r.error(), "secret trop long pour le coffre : 2562 octets en UTF-16, 2560 au plus");
            EXPECT_EQ(dans_le_coffre(), "precedent");
        }
    }
}

TEST_F(JetonTest, UnFichierTropLongResteEnPlace)
{
    // One unit over the limit: the token is still returned, but the vault refuses it, so the file
    // remains its only copy and must not be removed.
    ecrire_le_fichier(std::string(1281, 'a'));
    EXPECT_EQ(lire_le_jeton(coffre, id), std::string(1281, 'a'));
    EXPECT_EQ(dans_le_coffre(), std::nullopt);
    EXPECT_TRUE(fs::exists(fichier_du_jeton()));
}

TEST_F(JetonTest, Effacer)
{
    ecrire_le_fichier("ancien");
    ASSERT_TRUE(effacer_le_jeton(coffre, id)) << "rien dans le coffre n'est pas une erreur";
    EXPECT_FALSE(fs::exists(fichier_du_jeton()));

    coffre.secrets["default.fr.brenvik.dashboard"] = "a.b";
    ASSERT_TRUE(effacer_le_jeton(coffre, id));
    EXPECT_EQ(dans_le_coffre(), std::nullopt);

    ecrire_le_fichier("ancien");
    // The file may go only once the vault has accepted the erasure. After an error both copies
    // remain, and the caller can try again.
    coffre.indisponible = "coffre verrouille";
    EXPECT_EQ(effacer_le_jeton(coffre, id), Resultat<void>(Echec("coffre verrouille")));
    EXPECT_TRUE(fs::exists(fichier_du_jeton())) << "une erreur du coffre laisse le fichier";
}

TEST_F(JetonTest, AppdataRelatif)
{
    coffre.secrets["default.fr.brenvik.dashboard"] = "a.b";
    // Anything that needs the data folder fails, while a token already in the vault needs no
    // folder.
    memoire::fixer_la_variable("APPDATA", "relatif/dossier");
    EXPECT_EQ(onboarding_fait(id), Resultat<bool>(Echec("APPDATA indéfini")));
    EXPECT_EQ(regler_l_onboarding(id, true), Resultat<void>(Echec("APPDATA indéfini")));
    EXPECT_EQ(lire_le_jeton(coffre, id), "a.b") << "le jeton vient du coffre, sans le dossier";
}

TEST_F(JetonTest, DossierCreeAvecSesParents)
{
    // Makes sure that the parent is missing too, so the call has two levels to create. Asking for
    // the path is enough to create the folder.
    ASSERT_FALSE(fs::exists(appdata));
    EXPECT_EQ(dossier_des_donnees(id), Resultat<fs::path>(dossier()));
    EXPECT_TRUE(fs::is_directory(dossier()));

    // A file where the parent folder should be: the creation fails with the system's text.
    std::ofstream(temporaire.chemin() / "fichier") << "x";
    // "fichier" is a regular file, so no folder can be made beneath it.
    memoire::fixer_la_variable("APPDATA", (temporaire.chemin() / "fichier" / "sous").string().c_str());
    EXPECT_EQ(onboarding_fait(id), Resultat<bool>(Echec("mkdir: Not a directory")));
}

TEST_F(JetonTest, Onboarding)
{
    EXPECT_EQ(onboarding_fait(id), Resultat<bool>(false));
    // Clearing must be repeatable: the state asked for already holds, so a missing file is a
    // success.
    EXPECT_TRUE(regler_l_onboarding(id, false)) << "effacer un drapeau absent reussit";

    ASSERT_TRUE(regler_l_onboarding(id, true));
    {
        // Closed before the flag is cleared: Windows removes no file still open.
        std::ifstream flux(dossier() / "onboarding.done", std::ios::binary);
        // The flag file holds the single character 1, with no line end.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(flux), {}), "1");
    }
    EXPECT_EQ(onboarding_fait(id), Resultat<bool>(true));

    ASSERT_TRUE(regler_l_onboarding(id, false));
    EXPECT_EQ(onboarding_fait(id), Resultat<bool>(false));
}

TEST_F(JetonTest, EcritureDuDrapeauImpossible)
{
    // The data "folder" is a file: it is taken as is, and writing into it fails.
    fs::create_directories(appdata);
    std::ofstream(dossier()) << "x";
    EXPECT_EQ(regler_l_onboarding(id, true), Resultat<void>(Echec("write onboarding: Not a directory")));
    // Reading is more lenient than writing: a flag that cannot exist under this path counts as not
    // set, without an error.
    EXPECT_EQ(onboarding_fait(id), Resultat<bool>(false));
}

} // namespace
} // namespace quillmoor

/*
 * Checks the interface's state file and its bundle folder through the functions that read, write
 * and change them. `lire_l_etat` and `ecrire_l_etat` are held against exact text on disk,
 * `refuser_la_version` against an `Etat` in memory. The folder tests then settle which names count
 * as bundles, in what order they are listed and what removing one takes away. The tables that
 * touch the disk use a new temporary folder per row, so a row cannot affect the next.
 */
#include "aides_interface.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "interface/etat.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillmoor::interface {
namespace {

using namespace quillmoor::essais;
namespace fs = std::filesystem;

std::vector<std::string> textes(const std::vector<Version>& versions)
{
    std::vector<std::string> t;
    for (const auto& v : versions) {
        t.push_back(v.texte());
    }
    return t;
}

TEST(EtatDeLInterface, LectureTolerantePourLesAbsencesStrictePourLeReste)
{
    const Etat vide{};
    struct Cas {
        const char* nom;
        std::optional<std::string> fichier; // none: no etat.json
        Etat attendu;
    };
    // A missing file, a missing key or a null gives the default for that part, and unknown keys
    // are passed over. Other faults discard the whole state, valid parts included: the row whose
    // trial lacks `lancements` loses its `confirmee` 1.0.0 too. 4294967295 is the largest unsigned
    // 32-bit value and is kept; 4294967296 is refused rather than wrapped to 0.
    const std::vector<Cas> cas = {
        {"fichier absent", std::nullopt, vide},
        {"complet",
         R"({"confirmee":"1.0.0","essai":{"version":"1.1.0","lancements":2},"refusees":["0.9.0","1.0.1"]})",
         {"1.0.0", Essai{"1.1.0", 2}, {"0.9.0", "1.0.1"}}},
        {"seulement les refusees", R"({"refusees":["0.9.0"]})", {std::nullopt, std::nullopt, {"0.9.0"}}},
        {"objet vide", "{}", vide},
        {"valeurs nulles", R"({"confirmee":null,"essai":null})", vide},
        {"cles inconnues ignorees",
         R"({"confirmee":"1.0.0","autre":[1,2],"essai":{"version":"1.1.0","lancements":1,"x":0}})",
         {"1.0.0", Essai{"1.1.0", 1}, {}}},
        {"lancements au maximum",
         R"({"essai":{"version":"1.1.0","lancements":4294967295}})",
         {std::nullopt, Essai{"1.1.0", 4294967295U}, {}}},
        // Anything malformed is the empty state.
        {"essai sans lancements", R"({"confirmee":"1.0.0","essai":{"version":"1.1.0"}})", vide},
        {"essai sans version", R"({"essai":{"lancements":1}})", vide},
        {"cle en double", R"({"confirmee":"1.0.0","confirmee":"1.1.0"})", vide},
        {"cle en double dans l'essai", R"({"essai":{"version":"1.1.0","lancements":1,"lancements":2}})", vide},
        {"lancements negatif", R"({"essai":{"version":"1.1.0","lancements":-1}})", vide},
        {"lancements fractionnaire", R"({"essai":{"version":"1.1.0","lancements":1.5}})", vide},
        {"lancements trop grand", R"({"essai":{"version":"1.1.0","lancements":4294967296}})", vide},
        {"lancements en texte", R"({"essai":{"version":"1.1.0","lancements":"1"}})", vide},
        {"confirmee nombre", R"({"confirmee":1})", vide},
        {"essai liste", R"({"confirmee":"1.0.0","essai":[]})", vide},
        {"refusees texte", R"({"refusees":"0.9.0"})", vide},
        {"refusees avec un nombre", R"({"refusees":["0.9.0",1]})", vide},
        {"pas un objet", R"(["1.0.0"])", vide},
        {"tronque", R"({"confirmee":"1.0.0")", vide},
        {"suivi d'autre chose", R"({"confirmee":"1.0.0"} {})", vide},
        {"vide", "", vide},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        DossierTemporaire d;
        if (c.fichier) {
            ecrire_le_fichier(d / "etat.json", *c.fichier);
        }
        EXPECT_EQ(lire_l_etat(d.chemin()), c.attendu);
    }
}

TEST(EtatDeLInterface, EcritureALaFormeExacte)
{
    struct Cas {
        const char* nom;
        Etat etat;
        const char* texte;
    };
    // The layout itself is checked: two-space indent, fixed key order, absent values written as
    // null or an empty list, and no newline at the end.
    const Cas cas[] = {
        {"vide", {}, "{\n  \"confirmee\": null,\n  \"essai\": null,\n  \"refusees\": []\n}"},
        {"complet",
         {"1.0.0", Essai{"1.1.0-beta.1+exp.sha", 3}, {"0.9.0", "1.0.1"}},
         "{\n  \"confirmee\": \"1.0.0\",\n  \"essai\": {\n    \"version\": \"1.1.0-beta.1+exp.sha\",\n"
         "    \"lancements\": 3\n  },\n  \"refusees\": [\n    \"0.9.0\",\n    \"1.0.1\"\n  ]\n}"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        DossierTemporaire d;
        const fs::path dossier = d / "donnees/fr.brenvik.dashboard/interface"; // parents created too
        Journal journal;
        ecrire_l_etat(dossier, c.etat);
        EXPECT_TRUE(journal.lignes().empty());
        EXPECT_EQ(lire_le_fichier_entier(dossier / "etat.json"), c.texte);
        EXPECT_EQ(contenu(dossier), std::vector<std::string>{"etat.json"}); // no .part left behind
        // The writer must not produce a form that the strict reader would turn into the empty
        // state.
        EXPECT_EQ(lire_l_etat(dossier), c.etat);
    }
}

TEST(EtatDeLInterface, UneEcritureImpossibleEstSignaleeEtRienDePlus)
{
    struct Cas {
        const char* nom;
        const char* ligne;
        // A plain function pointer, so the lambdas in the table cannot capture; the folder reaches
        // them as an argument.
        void (*preparer)(const fs::path& dossier);
    };
    // Each row blocks a different step: creating the folder, putting the new file in place of
    // `etat.json`, and opening the `.part` file that is written first. The expected endings are
    // the system's own error texts.
    const Cas cas[] = {
        {"un fichier a la place d'un dossier parent", "[interface] etat non ecrit : Not a directory",
         [](const fs::path& dossier) { ecrire_le_fichier(dossier.parent_path(), "fichier"); }},
        {"etat.json est un dossier", "[interface] etat non ecrit : Is a directory",
         [](const fs::path& dossier) { fs::create_directories(dossier / "etat.json" / "dedans"); }},
        {"etat.json.part est un dossier", "[interface] etat non ecrit : Is a directory",
         [](const fs::path& dossier) { fs::create_directories(dossier / "etat.json.part"); }},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        DossierTemporaire d;
        const fs::path dossier = d / "local/interface";
        c.preparer(dossier);
        Journal journal;
        ecrire_l_etat(dossier, Etat{"1.0.0", std::nullopt, {}});
        // One journal line is the whole effect: the function returns normally, since an exception
        // would fail the test.
        EXPECT_EQ(journal.lignes(), std::vector<std::string>{c.ligne});
    }
}

TEST(EtatDeLInterface, RefuserUneVersion)
{
    struct Cas {
        const char* nom;
        Etat avant;
        Etat apres;
    };
    // 1.1.0 is the version refused in each row. It leaves the place it held, trial or confirmed,
    // while the other place keeps its value, and it joins the end of `refusees` unless it is
    // already there.
    const Cas cas[] = {
        {"celle a l'essai", {"1.0.0", Essai{"1.1.0", 2}, {"0.9.0"}}, {"1.0.0", std::nullopt, {"0.9.0", "1.1.0"}}},
        {"la confirmee", {"1.1.0", Essai{"1.2.0", 1}, {}}, {std::nullopt, Essai{"1.2.0", 1}, {"1.1.0"}}},
        {"deja refusee, sans doublon",
         {std::nullopt, std::nullopt, {"1.1.0"}},
         {std::nullopt, std::nullopt, {"1.1.0"}}},
        {"une autre", {"1.0.0", Essai{"1.2.0", 1}, {}}, {"1.0.0", Essai{"1.2.0", 1}, {"1.1.0"}}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Etat etat = c.avant;
        refuser_la_version(etat, "1.1.0");
        EXPECT_EQ(etat, c.apres);
    }
}

TEST(DossierDeLInterface, ListeLesPaquetsDuPlusRecentAuPlusAncien)
{
    DossierTemporaire d;
    // Five of these names qualify: a valid version followed by exactly `.tar.gz`. The others fail
    // by their ending (`.sig`, `.part`, `.tgz`, upper case), by their version (`v4.0.0`, `4.0`,
    // the leading zero of `04.0.0`, the byte 0xFF) or by having no version at all.
    for (const char* nom :
         {"1.0.0.tar.gz", "1.10.0.tar.gz", "1.2.0.tar.gz", "2.0.0-rc.1.tar.gz", "2.0.0.tar.gz", "2.0.0-rc.1.tar.gz.sig",
          "1.0.0.tar.gz.sig", "3.0.0.tar.gz.part", "3.0.0.tar.gz.minisig", ".tar.gz", "v4.0.0.tar.gz", "4.0.tar.gz",
          "04.0.0.tar.gz", "4.0.0.tgz", "4.0.0.TAR.GZ", "etat.json", "etat.json.part", "4.0.0\xFF.tar.gz"}) {
        ecrire_le_fichier(d / nom, "x");
    }
    fs::create_directories(d / "5.0.0.tar.gz"); // a folder is no bundle
    // The order is by version, not by name: 1.10.0 precedes 1.2.0 because 10 is greater than 2,
    // and 2.0.0 precedes its own pre-release 2.0.0-rc.1.
    EXPECT_EQ(textes(lister_les_paquets(d.chemin())),
              (std::vector<std::string>{"2.0.0", "2.0.0-rc.1", "1.10.0", "1.2.0", "1.0.0"}));
    EXPECT_TRUE(lister_les_paquets(d / "absent").empty());
}

TEST(DossierDeLInterface, RetirerUnPaquetEnleveLArchiveEtSaSignatureSeulement)
{
    DossierTemporaire d;
    for (const char* nom : {"1.0.0.tar.gz", "1.0.0.tar.gz.sig", "1.0.0.tar.gz.part", "1.0.1.tar.gz", "etat.json"}) {
        ecrire_le_fichier(d / nom, "x");
    }
    // Names must match exactly: the neighbouring 1.0.1 stays, and so does the `.part` file of the
    // very version removed.
    retirer_le_paquet(d.chemin(), *lire_la_version("1.0.0"));
    EXPECT_EQ(contenu(d.chemin()), (std::vector<std::string>{"1.0.0.tar.gz.part", "1.0.1.tar.gz", "etat.json"}));
    retirer_le_paquet(d.chemin(), *lire_la_version("1.0.0")); // already gone: nothing happens
    ecrire_le_fichier(d / "2.0.0.tar.gz.sig", "x");           // a signature alone goes too
    retirer_le_paquet(d.chemin(), *lire_la_version("2.0.0"));
    EXPECT_EQ(contenu(d.chemin()), (std::vector<std::string>{"1.0.0.tar.gz.part", "1.0.1.tar.gz", "etat.json"}));
}

} // namespace
} // namespace quillmoor::interface

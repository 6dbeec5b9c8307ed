#include "aides_paquet.hpp"
#include "commun/base64.hpp"
#include "interface/paquet.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillmoor::essais {
namespace {

namespace fs = std::filesystem;

struct Execution {
    int code = -1;
    std::string sortie;
    std::string erreurs;
};

Execution executer(const DossierTemporaire& d, const std::vector<std::string>& arguments)
{
    std::string commande = entre_guillemets(QUILLMOOR_OUTIL_PAQUET);
    for (const auto& a : arguments) {
        commande += " " + entre_guillemets(a);
    }
    commande += " >" + entre_guillemets(d / "sortie.txt") + " 2>" + entre_guillemets(d / "erreurs.txt");
    Execution e;
    e.code = lancer(commande);
    e.sortie = lire_le_fichier_entier(d / "sortie.txt");
    e.erreurs = lire_le_fichier_entier(d / "erreurs.txt");
    return e;
}

// The page folder of a build: nested files, a non-ASCII name, a card of its own
// that the generated one replaces, and things that are not regular files.
void remplir(const fs::path& dossier)
{
    ecrire_le_fichier(dossier / "index.html", "<p>bonjour</p><script>alert(1)</script>");
    ecrire_le_fichier(dossier / "assets/app.js", "console.log(\"salut\")\n");
    ecrire_le_fichier(dossier / "assets/\xC3\xA9t\xC3\xA9.txt", "ete");
    ecrire_le_fichier(dossier / "paquet.json", R"({"version":"0.0.1","logiciel_minimum":"0.0.1"})");
    fs::create_directories(dossier / "vide");
    fs::create_symlink("index.html", dossier / "lien.html");
}

class OutilPaquet : public testing::Test {
protected:
    void SetUp() override
    {
        remplir(d_ / "pages");
        ecrire_le_fichier(d_ / "cle.txt", texte_de_cle(fixture("cle-test.pub")));
    }

    void signer_dans(const fs::path& archive, const fs::path& fichier_signature)
    {
        ecrire_le_fichier(fichier_signature, signer(archive, fixture("cle-test.key")));
    }

    DossierTemporaire d_;
};

TEST_F(OutilPaquet, PlierSignerPuisVerifierCommeLaCoquille)
{
    const auto archive = d_ / "pages.tar.gz";
    const auto plie = executer(d_, {"plier", (d_ / "pages").string(), "1.4.0-rc.1", "0.2.0", "-o", archive.string()});
    ASSERT_EQ(plie.code, 0) << plie.erreurs;
    EXPECT_FALSE(fs::exists(fs::path(archive) += ".part"));
    signer_dans(archive, d_ / "pages.sig");

    const auto verifie =
        executer(d_, {"verifier", archive.string(), (d_ / "pages.sig").string(), (d_ / "cle.txt").string()});
    EXPECT_EQ(verifie.code, 0) << verifie.erreurs;
    EXPECT_EQ(verifie.sortie, "version : 1.4.0-rc.1\nminimum : 0.2.0\nfichiers : 3\ntaille : 63\n");
    EXPECT_EQ(verifie.erreurs, "");

    const auto p = interface::deplier_le_paquet(lire_le_fichier_entier(archive));
    ASSERT_TRUE(p.has_value()) << p.error();
    const std::map<std::string, std::string, std::less<>> attendus = {
        {"/index.html", "<p>bonjour</p><script>alert(1)</script>"},
        {"/assets/app.js", "console.log(\"salut\")\n"},
        {"/assets/\xC3\xA9t\xC3\xA9.txt", "ete"},
    };
    EXPECT_EQ(p->fichiers, attendus);
}

TEST_F(OutilPaquet, LeMemeContenuDonneLesMemesOctets)
{
    // Another folder, other modification times, same files.
    remplir(d_ / "copie");
    ASSERT_EQ(executer(d_, {"plier", (d_ / "pages").string(), "1.0.0", "1.0.0", "-o", (d_ / "a.tar.gz").string()}).code,
              0);
    ASSERT_EQ(executer(d_, {"plier", "-o", (d_ / "b.tar.gz").string(), (d_ / "copie").string(), "1.0.0", "1.0.0"}).code,
              0);
    EXPECT_EQ(lire_le_fichier_entier(d_ / "a.tar.gz"), lire_le_fichier_entier(d_ / "b.tar.gz"));
}

TEST_F(OutilPaquet, VerifierEchoueAvecLeTexteDeLaCoquille)
{
    const auto archive = d_ / "pages.tar.gz";
    ASSERT_EQ(executer(d_, {"plier", (d_ / "pages").string(), "1.0.0", "1.0.0", "-o", archive.string()}).code, 0);
    signer_dans(archive, d_ / "pages.sig");

    std::string contenu = lire_le_fichier_entier(archive);
    contenu[contenu.size() / 2] ^= 0x01;
    ecrire_le_fichier(d_ / "modifiee.tar.gz", contenu);

    // Correctly signed, but not a bundle the shell would serve.
    ecrire_le_fichier(d_ / "sans-index.tar.gz", paquet({{"paquet.json", fiche_json()}, {"page.html", "x"}}));
    signer_dans(d_ / "sans-index.tar.gz", d_ / "sans-index.sig");

    ecrire_le_fichier(d_ / "cle-abimee.txt", "RWR#");
    {
        std::ofstream f(d_ / "enorme.tar.gz");
    }
    fs::resize_file(d_ / "enorme.tar.gz", (64U << 20U) + 1); // sparse: nothing written

    const struct {
        const char* nom;
        std::string archive, signature, cle, erreur;
    } cas[] = {
        {"archive modifiee", "modifiee.tar.gz", "pages.sig", "cle.txt", "signature refusee"},
        {"signature d'une autre archive", "sans-index.tar.gz", "pages.sig", "cle.txt", "signature refusee"},
        {"signee mais sans index", "sans-index.tar.gz", "sans-index.sig", "cle.txt", "index.html absente"},
        {"cle pas en Base64", "pages.tar.gz", "pages.sig", "cle-abimee.txt", base64_decoder("RWR#").error()},
        {"archive trop grosse pour etre lue", "enorme.tar.gz", "pages.sig", "cle.txt",
         (d_ / "enorme.tar.gz").string() + " : plus de 67108864 octets"},
        {"fichier absent", "absente.tar.gz", "pages.sig", "cle.txt",
         (d_ / "absente.tar.gz").string() + " : No such file or directory"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto e =
            executer(d_, {"verifier", (d_ / c.archive).string(), (d_ / c.signature).string(), (d_ / c.cle).string()});
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.erreurs, c.erreur + "\n");
        EXPECT_EQ(e.sortie, "");
    }
}

TEST_F(OutilPaquet, PlierRefuseSansRienLaisser)
{
    fs::create_directories(d_ / "sans-index");
    ecrire_le_fichier(d_ / "sans-index/page.html", "x");
    const auto sortie = d_ / "sortie.tar.gz";
    const auto pages = (d_ / "pages").string();
    const struct {
        const char* nom;
        std::vector<std::string> arguments;
        std::string erreur;
    } cas[] = {
        {"version invalide",
         {pages, "1.0", "1.0.0"},
         "version \"1.0\" n'est pas une version semantique (trois nombres attendus)"},
        {"minimum invalide",
         {pages, "1.0.0", "01.0.0"},
         "minimum \"01.0.0\" n'est pas une version semantique (zero en tete d'un nombre)"},
        {"sans index",
         {(d_ / "sans-index").string(), "1.0.0", "1.0.0"},
         (d_ / "sans-index").string() + " : index.html absente"},
        {"dossier absent",
         {(d_ / "absent").string(), "1.0.0", "1.0.0"},
         (d_ / "absent").string() + " : pas un dossier"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        auto arguments = c.arguments;
        arguments.insert(arguments.begin(), "plier");
        arguments.insert(arguments.end(), {"-o", sortie.string()});
        const auto e = executer(d_, arguments);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.erreurs, c.erreur + "\n");
        EXPECT_FALSE(fs::exists(sortie));
        EXPECT_FALSE(fs::exists(fs::path(sortie) += ".part"));
    }
}

TEST_F(OutilPaquet, UnUsageIncorrectSortAvecLeCodeDeux)
{
    const auto pages = (d_ / "pages").string();
    const std::vector<std::vector<std::string>> cas = {
        {},
        {"inconnue"},
        {"plier", pages, "1.0.0", "1.0.0"},
        {"plier", pages, "1.0.0", "-o", "x.tar.gz"},
        {"plier", pages, "1.0.0", "1.0.0", "-o"},
        {"plier", pages, "1.0.0", "1.0.0", "-o", "a", "-o", "b"},
        {"verifier", "a", "b"},
        {"verifier", "a", "b", "c", "d"},
    };
    for (const auto& arguments : cas) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto e = executer(d_, arguments);
        EXPECT_EQ(e.code, 2);
        EXPECT_TRUE(e.erreurs.starts_with("usage :")) << e.erreurs;
    }
}

} // namespace
} // namespace quillmoor::essais

/*
 * Checks which page bundle a launch serves, given the stored bundles, the recorded state and the
 * shell's version, and what it writes and deletes on the way. A bundle is an archive and its
 * signature, both named after the version. Tests store bundles, run a launch with choisir, then
 * compare the served page, the lines written, etat.json and the folder's content. Launches in one
 * test share the folder, so the count of a trial carries over. A new version is on trial until
 * confirmer_l_interface records it, and when no bundle suits, pages stays empty.
 */
#include "aides_interface.hpp"
#include "coquille/configuration.hpp"
#include "coquille/entrees.hpp"
#include "interface/choix.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "interface/essai.hpp"
#include "interface/etat.hpp"
#include "memoire/environnement.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::interface {
namespace {

using namespace quillmoor::coquille;

using namespace quillmoor::essais;
namespace fs = std::filesystem;
using Lignes = std::vector<std::string>;
using Noms = std::vector<std::string>;

// Holds the folder, the key and the lines of the latest launch. dossier is only a path at first:
// the test or a helper creates it, which lets a launch without any folder be tried.
class ChoixDeLInterfaceTest : public testing::Test {
protected:
    // One launch: the choice and the lines it wrote.
    InterfaceChoisie choisir(std::string coquille = "0.5.0")
    {
        Journal journal;
        auto choisie = choisir_l_interface(EntreesDuChoix{
            .coupee = false,
            .cle = cle,
            .dossier = dossier,
            .coquille = std::move(coquille),
        });
        // Replaced at each launch, so a test that launches several times sees the lines of the
        // last one.
        lignes = journal.lignes();
        return choisie;
    }

    // The bundle served, by the page it carries.
    static std::optional<std::string> servi(const InterfaceChoisie& c)
    {
        // nullopt stands for the embedded pages as well as for a bundle without index.html; the
        // tests tell them apart through c.pages.
        if (!c.pages) {
            return std::nullopt;
        }
        const auto* page = c.pages->obtenir("/index.html");
        // The text is copied out, because page points into pages owned by c.
        return page != nullptr ? std::optional(*page) : std::nullopt;
    }

    // Writes the bytes as they are, without going through Etat, so that damaged states and unusual
    // layouts can be put in place.
    void ecrire_l_etat_brut(std::string_view texte) { ecrire_le_fichier(dossier / "etat.json", texte); }

    DossierTemporaire d;
    fs::path dossier = d / "fr.brenvik.dashboard/interface";
    std::string cle = texte_de_cle(fixture("cle-test.pub"));
    Lignes lignes;
};

TEST_F(ChoixDeLInterfaceTest, SansPaquetLesPagesEmbarqueesEtAucunEtatEcrit)
{
    // A folder that does not exist must behave like an empty one, without an error line.
    for (const bool dossier_cree : {false, true}) {
        SCOPED_TRACE(dossier_cree ? "dossier vide" : "dossier absent");
        if (dossier_cree) {
            fs::create_directories(dossier);
        }
        const auto c = choisir();
        EXPECT_FALSE(c.pages.has_value());
        EXPECT_EQ(c.choix.version, std::nullopt);
        EXPECT_FALSE(c.choix.a_l_essai);
        // The folder, the key and the shell's version are handed on even when no bundle is served.
        EXPECT_EQ(c.choix.dossier, dossier);
        EXPECT_EQ(c.choix.cle, cle);
        EXPECT_EQ(c.choix.coquille, "0.5.0");
        EXPECT_TRUE(lignes.empty());
        // Nothing changed in the state, so no file is created for it.
        EXPECT_FALSE(fs::exists(dossier / "etat.json"));
    }
}

TEST_F(ChoixDeLInterfaceTest, UnPaquetQueLaCoquilleAtteintEstRetire)
{
    ranger_un_paquet(dossier, "0.5.0");
    ranger_un_paquet(dossier, "0.4.0");
    // A pre-release ranks below its release, so 0.5.0-rc.1 is older than shell 0.5.0 and goes too.
    ranger_un_paquet(dossier, "0.5.0-rc.1");
    ecrire_le_fichier(dossier / "notes.txt", "garde");
    const auto c = choisir("0.5.0");
    EXPECT_FALSE(c.pages.has_value());
    EXPECT_EQ(c.choix.version, std::nullopt);
    EXPECT_TRUE(lignes.empty());
    // Archives and signatures are gone without a line, while a file that is not named like a
    // bundle is left alone.
    EXPECT_EQ(contenu(dossier), Noms{"notes.txt"});
}

// 1.0.0 confirmed and 1.1.0 new: three trial launches, then the fourth refuses
// 1.1.0 for good and falls back to 1.0.0.
TEST_F(ChoixDeLInterfaceTest, QuatreLancementsSansConfirmationRefusentLaVersion)
{
    ranger_un_paquet(dossier, "1.0.0");
    ranger_un_paquet(dossier, "1.1.0");
    // 1.0.0 confirmed, no trial under way, nothing refused.
    ecrire_l_etat(dossier, Etat{"1.0.0", std::nullopt, {}});
    for (std::uint32_t lancement = 1; lancement <= 3; ++lancement) {
        SCOPED_TRACE(lancement);
        const auto c = choisir();
        EXPECT_EQ(servi(c), "<p>1.1.0</p>");
        EXPECT_EQ(c.choix.version, "1.1.0");
        EXPECT_TRUE(c.choix.a_l_essai);
        EXPECT_EQ(lignes, Lignes{"[interface] 1.1.0 chargee, a l'essai"});
        // The launch itself writes the count, before any page could confirm: 1, 2, then 3. A page
        // that crashes at start is counted all the same.
        EXPECT_EQ(lire_l_etat(dossier), (Etat{"1.0.0", Essai{"1.1.0", lancement}, {}}));
        EXPECT_EQ(contenu(dossier),
                  (Noms{"1.0.0.tar.gz", "1.0.0.tar.gz.sig", "1.1.0.tar.gz", "1.1.0.tar.gz.sig", "etat.json"}));
    }
    // The count stands at 3, so this launch would be the fourth. 1.1.0 moves to the refused list,
    // its trial is cleared and its files are deleted, all in the launch that serves 1.0.0.
    const auto c = choisir();
    EXPECT_EQ(servi(c), "<p>1.0.0</p>");
    EXPECT_EQ(c.choix.version, "1.0.0");
    EXPECT_FALSE(c.choix.a_l_essai);
    EXPECT_EQ(lignes, (Lignes{"[interface] 1.1.0 refusee : 4 lancements sans que la page demarre",
                              "[interface] 1.0.0 chargee"}));
    EXPECT_EQ(lire_l_etat(dossier), (Etat{"1.0.0", std::nullopt, {"1.1.0"}}));
    EXPECT_EQ(contenu(dossier), (Noms{"1.0.0.tar.gz", "1.0.0.tar.gz.sig", "etat.json"}));

    // Refused for good: stored again, it is deleted without a word.
    ranger_un_paquet(dossier, "1.1.0");
    // The refused list outlives the files: without it, 1.1.0 would begin a new trial of three
    // launches.
    EXPECT_EQ(choisir().choix.version, "1.0.0");
    EXPECT_EQ(lignes, Lignes{"[interface] 1.0.0 chargee"});
    EXPECT_EQ(contenu(dossier), (Noms{"1.0.0.tar.gz", "1.0.0.tar.gz.sig", "etat.json"}));
}

TEST_F(ChoixDeLInterfaceTest, LaConfirmeeEstServieSansEssaiNiReecriture)
{
    ranger_un_paquet(dossier, "1.0.0");
    // Written by hand in a compact form, so that even a rewrite with the same meaning would show
    // in the byte comparison below.
    const std::string compact = R"({"confirmee":"1.0.0","refusees":["0.9.0"]})";
    ecrire_l_etat_brut(compact);
    const auto c = choisir();
    EXPECT_EQ(servi(c), "<p>1.0.0</p>");
    EXPECT_FALSE(c.choix.a_l_essai);
    EXPECT_EQ(lignes, Lignes{"[interface] 1.0.0 chargee"});
    EXPECT_EQ(lire_le_fichier_entier(dossier / "etat.json"), compact); // unchanged, so not rewritten
}

TEST_F(ChoixDeLInterfaceTest, UnNouvelEssaiRemplaceLAncienEtLesPlusAnciensPartent)
{
    ranger_un_paquet(dossier, "1.0.0");
    ranger_un_paquet(dossier, "1.1.0");
    ranger_un_paquet(dossier, "1.2.0");
    ranger_un_paquet(dossier, "0.9.0");
    // 1.1.0 already has two launches of its trial behind it, but 1.2.0 is higher and is tried
    // first.
    ecrire_l_etat(dossier, Etat{"1.0.0", Essai{"1.1.0", 2}, {"0.8.0"}});
    const auto c = choisir();
    EXPECT_EQ(servi(c), "<p>1.2.0</p>");
    EXPECT_TRUE(c.choix.a_l_essai);
    // The count belongs to a version, so 1.2.0 starts at 1 and does not inherit the 2. The refused
    // 0.8.0 stays listed.
    EXPECT_EQ(lire_l_etat(dossier), (Etat{"1.0.0", Essai{"1.2.0", 1}, {"0.8.0"}}));
    // The confirmed one stays as the fallback; the others below the one served go.
    EXPECT_EQ(contenu(dossier),
              (Noms{"1.0.0.tar.gz", "1.0.0.tar.gz.sig", "1.2.0.tar.gz", "1.2.0.tar.gz.sig", "etat.json"}));
}

TEST_F(ChoixDeLInterfaceTest, UnEtatAbimeCompteCommeVide)
{
    // Text that is not JSON, a trial without its count, and a key given twice. None is repaired in
    // part: in the last case even the repeated 1.0.0 is not taken as confirmed.
    for (const char* abime :
         {"{pas du json", R"({"essai":{"version":"1.1.0"}})", R"({"confirmee":"1.0.0","confirmee":"1.0.0"})"}) {
        SCOPED_TRACE(abime);
        ranger_un_paquet(dossier, "1.1.0");
        ecrire_l_etat_brut(abime);
        const auto c = choisir();
        EXPECT_TRUE(c.choix.a_l_essai);
        // The count is 1 on each pass, since the damaged text replaces the state left by the pass
        // before.
        EXPECT_EQ(lire_l_etat(dossier), (Etat{std::nullopt, Essai{"1.1.0", 1}, {}}));
    }
}

// Each bundle that fails is reported, deleted, and the next one is tried; the
// confirmed 1.0.0 is served in the end.
TEST_F(ChoixDeLInterfaceTest, UnPaquetQuiEchoueEstEcarteEtLeSuivantEssaye)
{
    // A second key pair, used to sign a bundle correctly but with a key that the launch does not
    // accept.
    const auto [autre_pub, autre_cle] = nouvelle_paire(d);
    struct Cas {
        const char* nom;
        // A plain function pointer: the lambdas capture nothing, so the folder and the other key
        // come in as parameters.
        void (*preparer)(const fs::path& dossier, const fs::path& autre_cle);
        std::string ligne; // exact, or the beginning when it ends with "…"
    };
    // Each row stores a 1.2.0 that fails at one step. The version on the card must match the file
    // name in full: 1.2.0+b is refused under 1.2.0 even though only the build part differs.
    const std::vector<Cas> cas = {
        {"fiche d'une autre version",
         [](const fs::path& ici, const fs::path&) { ranger_un_paquet(ici, "1.2.0", {.fiche_version = "1.2.1"}); },
         "[interface] 1.2.0 ecartee : la fiche dit 1.2.1"},
        {"fiche de la meme version avec une construction",
         [](const fs::path& ici, const fs::path&) { ranger_un_paquet(ici, "1.2.0", {.fiche_version = "1.2.0+b"}); },
         "[interface] 1.2.0 ecartee : la fiche dit 1.2.0+b"},
        // Unpacking refuses a card whose version does not parse before the names are compared.
        {"fiche a deux nombres",
         [](const fs::path& ici, const fs::path&) { ranger_un_paquet(ici, "1.2.0", {.fiche_version = "1.2"}); },
         "[interface] 1.2.0 ecartee : paquet.json : version …"},
        {"coquille trop ancienne",
         [](const fs::path& ici, const fs::path&) { ranger_un_paquet(ici, "1.2.0", {.minimum = "2.0.0"}); },
         "[interface] 1.2.0 ecartee : elle demande la coquille 2.0.0"},
        {"signee par une autre cle",
         [](const fs::path& ici, const fs::path& autre) { ranger_un_paquet(ici, "1.2.0", {.cle_secrete = autre}); },
         "[interface] 1.2.0 ecartee : signature refusee"},
        {"archive changee apres la signature",
         [](const fs::path& ici, const fs::path&) {
             ranger_un_paquet(ici, "1.2.0");
             // One byte is added after signing, so the archive no longer matches a signature that
             // is otherwise genuine.
             ecrire_le_fichier(ici / "1.2.0.tar.gz", lire_le_fichier_entier(ici / "1.2.0.tar.gz") + "x");
         },
         "[interface] 1.2.0 ecartee : signature refusee"},
        {"signature absente",
         [](const fs::path& ici, const fs::path&) {
             ranger_un_paquet(ici, "1.2.0");
             fs::remove(ici / "1.2.0.tar.gz.sig");
         },
         "[interface] 1.2.0 ecartee : signature illisible : No such file or directory"},
        {"signature qui n'est pas du texte",
         [](const fs::path& ici, const fs::path&) {
             ranger_un_paquet(ici, "1.2.0");
             // The byte 0xFF cannot occur in UTF-8, so the signature fails as text before it is
             // checked as a signature.
             ecrire_le_fichier(ici / "1.2.0.tar.gz.sig", lire_le_fichier_entier(ici / "1.2.0.tar.gz.sig") + "\xff");
         },
         "[interface] 1.2.0 ecartee : signature illisible : texte UTF-8 invalide"},
#ifndef _WIN32 // symbolic links need a privilege there
        {"archive illisible",
         [](const fs::path& ici, const fs::path&) {
             ranger_un_paquet(ici, "1.2.0");
             fs::remove(ici / "1.2.0.tar.gz");
             // The link's target does not exist: the name is listed in the folder, but opening it
             // fails.
             fs::create_symlink(ici / "nulle-part", ici / "1.2.0.tar.gz");
         },
         "[interface] 1.2.0 ecartee : archive illisible : No such file or directory"},
#endif
#ifndef _WIN32
        // Anything may sit under a bundle's name: a FIFO would block the launch
        // before any window if it were opened like a file.
        {"une file nommee a la place de l'archive",
         [](const fs::path& ici, const fs::path&) {
             ranger_un_paquet(ici, "1.2.0");
             fs::remove(ici / "1.2.0.tar.gz");
             // Opening a FIFO for reading waits for a writer, and here none comes. The expected
             // line shows that the kind of file is checked before it is read.
             ASSERT_EQ(::mkfifo((ici / "1.2.0.tar.gz").c_str(), 0600), 0);
         },
         "[interface] 1.2.0 ecartee : archive illisible : ce n'est pas un fichier ordinaire"},
        {"une file nommee a la place de la signature",
         [](const fs::path& ici, const fs::path&) {
             ranger_un_paquet(ici, "1.2.0");
             fs::remove(ici / "1.2.0.tar.gz.sig");
             ASSERT_EQ(::mkfifo((ici / "1.2.0.tar.gz.sig").c_str(), 0600), 0);
         },
         "[interface] 1.2.0 ecartee : signature illisible : ce n'est pas un fichier ordinaire"},
#endif
        // Never read whole: what no download could have stored.
        {"une archive plus grande que tout telechargement",
         [](const fs::path& ici, const fs::path&) {
             ranger_un_paquet(ici, "1.2.0");
             // 4 GiB against a limit of 67108864 bytes, which is 64 MiB. The size alone must
             // settle it, without loading the content.
             fs::resize_file(ici / "1.2.0.tar.gz", std::uintmax_t{4} << 30); // sparse: no disk used
         },
         "[interface] 1.2.0 ecartee : archive illisible : plus de 67108864 octets"},
        {"signee mais pas une archive",
         [](const fs::path& ici, const fs::path&) {
             ecrire_le_fichier(ici / "1.2.0.tar.gz", "pas une archive");
             // The signature is valid for these bytes, so the check passes and the failure comes
             // from unpacking.
             ecrire_le_fichier(ici / "1.2.0.tar.gz.sig", signer(ici / "1.2.0.tar.gz", fixture("cle-test.key")));
             fs::remove(ici / "1.2.0.tar.gz.minisig");
         },
         "[interface] 1.2.0 ecartee : archive : …"},
        {"sans index.html",
         [](const fs::path& ici, const fs::path&) {
             // A well-formed card for 1.2.0 that asks for shell 0.1.0, which 0.5.0 satisfies, so
             // the missing page is the one reason left to refuse it.
             ecrire_le_fichier(ici / "1.2.0.tar.gz", paquet({{"paquet.json", fiche_json("1.2.0", "0.1.0")}}));
             ecrire_le_fichier(ici / "1.2.0.tar.gz.sig", signer(ici / "1.2.0.tar.gz", fixture("cle-test.key")));
             fs::remove(ici / "1.2.0.tar.gz.minisig");
         },
         "[interface] 1.2.0 ecartee : index.html absente"},
    };
    ranger_un_paquet(dossier, "1.0.0");
    // Prepared once for all rows: 1.0.0 and its confirmation have to survive every failure.
    ecrire_l_etat(dossier, Etat{"1.0.0", std::nullopt, {}});
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A bundle set aside is deleted but not put on the refused list. If it were, the next
        // row's 1.2.0 would vanish without the line expected here, and a sound copy stored later
        // could not be tried.
        c.preparer(dossier, autre_cle);
        const auto choisie = choisir();
        EXPECT_EQ(servi(choisie), "<p>1.0.0</p>");
        EXPECT_EQ(choisie.choix.version, "1.0.0");
        // Fatal on purpose, as both lines are indexed below.
        ASSERT_EQ(lignes.size(), 2U);
        if (c.ligne.ends_with("…")) {
            // The ellipsis takes several bytes in UTF-8, so its length is measured rather than
            // taken as one.
            const auto debut = c.ligne.substr(0, c.ligne.size() - std::string_view("…").size());
            EXPECT_TRUE(lignes[0].starts_with(debut)) << lignes[0];
            // Some detail must follow the known beginning; its wording is left open.
            EXPECT_GT(lignes[0].size(), debut.size());
        } else {
            EXPECT_EQ(lignes[0], c.ligne);
        }
        EXPECT_EQ(lignes[1], "[interface] 1.0.0 chargee");
        // Deleted, so the same failure is not reported at the next launch.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dossier / "1.2.0.tar.gz")));
        // The signature goes with its archive. The check on the archive uses symlink_status
        // because exists follows links, and a dangling link left behind would look deleted.
        EXPECT_FALSE(fs::exists(dossier / "1.2.0.tar.gz.sig"));
    }
}

// Once pages were confirmed, older ones never come back, even when the
// confirmed bundle's files are gone: the floor stays where it was.
TEST_F(ChoixDeLInterfaceTest, AucunPaquetPlusAncienQueLaPlusHauteConfirmeeNEstServi)
{
    // The floor comes from the confirmed version or, when that is null, from plus_haute_confirmee.
    // Both states must hold back 1.1.0.
    for (const char* etat : {R"({"confirmee":"1.2.0"})", R"({"confirmee":null,"plus_haute_confirmee":"1.2.0"})"}) {
        SCOPED_TRACE(etat);
        fs::remove_all(dossier);
        ranger_un_paquet(dossier, "1.1.0");
        ecrire_l_etat_brut(etat);
        const auto c = choisir();
        EXPECT_FALSE(c.pages.has_value()) << "the embedded pages, not 1.1.0";
        EXPECT_EQ(c.choix.version, std::nullopt);
        EXPECT_TRUE(lignes.empty());
        // The bundle under the floor is deleted, silently.
        EXPECT_EQ(contenu(dossier), (Noms{"etat.json"}));
    }
    // Confirming a newer bundle raises the floor; it is kept once that bundle is gone.
    fs::remove_all(dossier);
    ranger_un_paquet(dossier, "1.3.0");
    ecrire_l_etat_brut(R"({"confirmee":"1.2.0"})");
    // The confirmation applies to what this launch chose, so choisir has to run first and its
    // choice is handed over.
    auto interface = InterfaceDuLancement(choisir().choix);
    confirmer_l_interface(interface, "main");
    EXPECT_EQ(lire_l_etat(dossier).plus_haute_confirmee, "1.3.0");
    retirer_le_paquet(dossier, *lire_la_version("1.3.0"));
    // 1.2.5 is above the former floor of 1.2.0 and above shell 0.5.0, so the raised floor of 1.3.0
    // is what keeps it out.
    ranger_un_paquet(dossier, "1.2.5");
    EXPECT_FALSE(choisir().pages.has_value());
}

TEST_F(ChoixDeLInterfaceTest, SansCleNiCoquilleLisibleRienNEstTouche)
{
    ranger_un_paquet(dossier, "1.0.0");
    struct Cas {
        const char* nom;
        EntreesDuChoix entrees;
        bool dossier_connu;
    };
    // Without a key nothing can be verified, without a folder nothing can be found, and with a
    // shell version such as v0.5 nothing can be compared. Each of these ends the choice before a
    // file is looked at.
    const Cas cas[] = {
        {"sans cle", {.coupee = false, .cle = "", .dossier = dossier, .coquille = "0.5.0"}, false},
        {"sans dossier", {.coupee = false, .cle = cle, .dossier = std::nullopt, .coquille = "0.5.0"}, false},
        {"version de coquille illisible", {.coupee = false, .cle = cle, .dossier = dossier, .coquille = "v0.5"}, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Journal journal;
        const auto choisie = choisir_l_interface(c.entrees);
        EXPECT_TRUE(journal.lignes().empty());
        EXPECT_FALSE(choisie.pages.has_value());
        // Left empty even in the rows that supplied a folder or a key, unlike a normal launch that
        // finds no bundle. The shell's version is passed on as given.
        EXPECT_EQ(choisie.choix.dossier, std::nullopt);
        EXPECT_EQ(choisie.choix.cle, std::nullopt);
        EXPECT_EQ(choisie.choix.coquille, c.entrees.coquille);
        // In particular, an unreadable shell version must not be taken for a high one that would
        // delete 1.0.0.
        EXPECT_EQ(contenu(dossier), (Noms{"1.0.0.tar.gz", "1.0.0.tar.gz.sig"}));
    }
}

// Sets environment variables for the life of the object, then puts back what was there.

TEST_F(ChoixDeLInterfaceTest, DepuisLaConfigurationEtLEnvironnement)
{
    Configuration configuration;
    // The bundle folder is derived from the local folder, this identifier and interface, which
    // gives the path already held in dossier.
    configuration.identifiant = "fr.brenvik.dashboard";
    configuration.version = "0.5.0";
    configuration.cle_publique = cle;
    ranger_un_paquet(dossier, "1.0.0");
    memoire::Environnement env;
    // Points the local folder at the temporary one. This must come before lire_les_entrees, which
    // reads the environment when called.
    env.fixer(memoire::variable_du_dossier_local, d.chemin().string());

    // Defined, even empty: switched off, a line, nothing touched. Windows has no
    // empty variables (setting one removes it), so there it holds a value.
#ifdef _WIN32
    env.fixer("QUILLMOOR_SANS_INTERFACE_TELECHARGEE", "1");
#else
    env.fixer("QUILLMOOR_SANS_INTERFACE_TELECHARGEE", "");
#endif
    {
        Journal journal;
        const auto c = choisir_l_interface(entrees_du_choix(configuration, coquille::lire_les_entrees()));
        EXPECT_EQ(journal.lignes(), Lignes{"[interface] coupee (QUILLMOOR_SANS_INTERFACE_TELECHARGEE)"});
        EXPECT_FALSE(c.pages.has_value());
        // Switched off, the choice carries no folder, as if none were known, and the stored bundle
        // waits untouched for a later launch.
        EXPECT_EQ(c.choix.dossier, std::nullopt);
        EXPECT_EQ(contenu(dossier), (Noms{"1.0.0.tar.gz", "1.0.0.tar.gz.sig"}));
    }
    // Removed rather than emptied, since an empty value still switches the bundles off.
    env.retirer("QUILLMOOR_SANS_INTERFACE_TELECHARGEE");
    {
        Journal journal;
        const auto c = choisir_l_interface(entrees_du_choix(configuration, coquille::lire_les_entrees()));
        // No state was written beforehand, so 1.0.0 is unconfirmed and starts a trial.
        EXPECT_EQ(journal.lignes(), Lignes{"[interface] 1.0.0 chargee, a l'essai"});
        EXPECT_EQ(c.choix.dossier, dossier);
        EXPECT_EQ(c.choix.version, "1.0.0");
    }
}

} // namespace
} // namespace quillmoor::interface

namespace quillmoor::interface {
namespace {

// A download stopped at any point (the process killed, the disk full) leaves
// nothing that a launch would serve: the confirmed bundle goes on.
TEST_F(ChoixDeLInterfaceTest, UnRangementInterrompuNEstJamaisServi)
{
    DossierTemporaire ailleurs;
    // A real bundle is built in another folder so that each row can put back just the pieces that
    // a stopped download would leave.
    ranger_un_paquet(ailleurs.chemin(), "2.0.0");
    const std::string archive = lire_le_fichier_entier(ailleurs / "2.0.0.tar.gz");
    const std::string signature = lire_le_fichier_entier(ailleurs / "2.0.0.tar.gz.sig");
    struct Cas {
        const char* arret;
        // What lies in the folder when the download stops, by file name and content.
        std::vector<std::pair<std::string, std::string>> fichiers;
        Lignes lignes;
    };
    const Lignes servie{"[interface] 1.0.0 chargee"};
    // The rows follow the order of storing: signature, then archive under a .part name, then the
    // rename. Until an archive bears its final name, the version does not count as stored and
    // causes no line, even with the signature complete. The last row has the name but lacks 7
    // bytes, so it is checked, reported and set aside.
    for (const Cas& cas : {
             Cas{"while writing the signature", {{"2.0.0.tar.gz.sig", signature.substr(0, 40)}}, servie},
             Cas{"after the signature", {{"2.0.0.tar.gz.sig", signature}}, servie},
             Cas{"while writing the archive",
                 {{"2.0.0.tar.gz.sig", signature}, {"2.0.0.tar.gz.part", archive.substr(0, archive.size() / 2)}},
                 servie},
             Cas{"before the rename", {{"2.0.0.tar.gz.sig", signature}, {"2.0.0.tar.gz.part", archive}}, servie},
             // Should the disk lose the end of a renamed archive, its signature no longer holds.
             Cas{"a short archive under its final name",
                 {{"2.0.0.tar.gz.sig", signature}, {"2.0.0.tar.gz", archive.substr(0, archive.size() - 7)}},
                 {"[interface] 2.0.0 ecartee : signature refusee", "[interface] 1.0.0 chargee"}},
         }) {
        SCOPED_TRACE(cas.arret);
        // Each row starts from 1.0.0 alone, because the launch of the row before may have deleted
        // files.
        fs::remove_all(dossier);
        ranger_un_paquet(dossier, "1.0.0");
        ecrire_l_etat_brut(R"({"confirmee":"1.0.0"})");
        for (const auto& [nom, contenu] : cas.fichiers) {
            ecrire_le_fichier(dossier / nom, contenu);
        }
        const auto c = choisir();
        // 2.0.0 is the higher version and would come first if its leftovers counted as a bundle.
        EXPECT_EQ(servi(c), "<p>1.0.0</p>");
        EXPECT_EQ(c.choix.version, "1.0.0");
        EXPECT_EQ(lignes, cas.lignes);
    }
}

} // namespace
} // namespace quillmoor::interface

/*
 * Runs the packaging tool as a separate process and judges it by its exit code, its two output
 * streams and the files it leaves. The tests follow a release through the tool: pages are folded
 * into an archive, the archive or a program is signed, the signature is verified, and a document
 * announcing the file is published. Results are then read back with the application's own
 * functions, so the tool and the shell must agree on formats and on refusals. Signing has to come
 * before publication, which takes the signature from the .minisig file beside the published one.
 * Exit code 0 means done, 1 a refusal with its reason, and 2 a command line that cannot be
 * understood.
 */
#include "aides_paquet.hpp"
#include "commun/base64.hpp"
#include "commun/version.hpp"
#include "interface/manifeste.hpp"
#include "interface/paquet.hpp"
#include "interface/signature.hpp"
#include "maj/document.hpp"
#include "maj/publication.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quillmoor::essais {
namespace {

namespace fs = std::filesystem;

// The result of one run. The code starts at -1, which is none of the values the tests expect, so a
// result that was never filled cannot pass for a success.
struct Execution {
    int code = -1;
    std::string sortie;
    std::string erreurs;
};

// What a run may change around the tool. With /dev/null as input, a program that asks a question
// meets the end of the file at once instead of waiting on the terminal of whoever runs the tests.
struct Contexte {
    std::string path;              // PATH of the tool, when not the tests' own
    fs::path entree = "/dev/null"; // its standard input
};

// Builds one shell command line, runs it, and reads both streams back from files in d. Those
// files, sortie.txt and erreurs.txt, are reused by each run, so their text is copied into the
// result before returning.
Execution executer(const DossierTemporaire& d, const std::vector<std::string>& arguments, const Contexte& contexte = {})
{
    // An assignment in front of a command changes PATH for that command alone, so the test process
    // keeps its own. An empty path adds no assignment, which means that an empty PATH cannot be
    // asked for here.
    std::string commande = contexte.path.empty() ? "" : "PATH=" + entre_guillemets(contexte.path) + " ";
    commande += entre_guillemets(QUILLMOOR_OUTIL_PAQUET);
    for (const auto& a : arguments) {
        // Quoted one by one so that a name such as "quillmoor 'x86'", or the empty value given to
        // -o in the usage test, reaches the tool as a single argument.
        commande += " " + entre_guillemets(a);
    }
    // The shell truncates both files before the tool starts, so nothing from an earlier run can be
    // taken for this one's output.
    commande += " <" + entre_guillemets(contexte.entree) + " >" + entre_guillemets(d / "sortie.txt") + " 2>" +
                entre_guillemets(d / "erreurs.txt");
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
    // The three files that count hold 39, 21 and 3 bytes. The expected reports further down say
    // "fichiers : 3" and "taille : 63", so a change to any of these texts must be carried there.
    ecrire_le_fichier(dossier / "index.html", "<p>bonjour</p><script>alert(1)</script>");
    ecrire_le_fichier(dossier / "assets/app.js", "console.log(\"salut\")\n");
    ecrire_le_fichier(dossier / "assets/\xC3\xA9t\xC3\xA9.txt", "ete");
    // If this card were folded in place of the generated one, the verifier would report version
    // 0.0.1 instead of the version given on the command line.
    ecrire_le_fichier(dossier / "paquet.json", R"({"version":"0.0.1","logiciel_minimum":"0.0.1"})");
    fs::create_directories(dossier / "vide");
    // Neither the empty folder nor this link may reach the archive: followed as a file, the link
    // would make a fourth entry and add 39 bytes.
    fs::create_symlink("index.html", dossier / "lien.html");
}

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
// Within one test, the rows of a table do share the folder, and they have to overwrite or avoid
// each other's files.
class OutilPaquet : public testing::Test {
protected:
    void SetUp() override
    {
        remplir(d_ / "pages");
        // The public key in text form. The tests give the tool either this file or cle-test.pub
        // itself as the key, and both must be accepted.
        ecrire_le_fichier(d_ / "cle.txt", texte_de_cle(fixture("cle-test.pub")));
    }

    void signer_dans(const fs::path& archive, const fs::path& fichier_signature)
    {
        // Signs without the tool, so that a test of the verifier does not depend on the tool's own
        // signing. The signature goes wherever the caller says, under a name without the .minisig
        // ending.
        ecrire_le_fichier(fichier_signature, signer(archive, fixture("cle-test.key")));
    }

    // Folds the test pages as `version` into `archive`.
    // Pages that follow a shell release ("0.4.0+rc.1") are for shells from 0.1.0
    // on; a plain version is its own minimum, as the embedded pages are.
    void plier_en(const fs::path& archive, const std::string& version)
    {
        // For example, "0.4.0+rc.1" gives the minimum 0.1.0 and "1.0.0" gives 1.0.0. The value
        // 0.1.0 is expected again in the report checked by SignerPuisVerifierChaqueSorte.
        const std::string minimum = version.find('+') != std::string::npos ? "0.1.0" : version;
        const auto e = executer(d_, {"plier", (d_ / "pages").string(), version, minimum, "-o", archive.string()});
        // A fatal assertion can only stand in a function returning void, which is why this helper
        // hands nothing back. It shows the tool's own error text on failure.
        ASSERT_EQ(e.code, 0) << e.erreurs;
    }

    // Signs with the tool and the test key.
    void signer_avec_l_outil(const fs::path& fichier, std::vector<std::string> sorte)
    {
        // The command is put in front of the caller's options: {"--programme", "0.1.175"} becomes
        // signer FILE -s KEY --programme 0.1.175. Without -o the signature lands in FILE.minisig,
        // where publication looks for it.
        sorte.insert(sorte.begin(), {"signer", fichier.string(), "-s", fixture("cle-test.key").string()});
        const auto e = executer(d_, sorte);
        ASSERT_EQ(e.code, 0) << e.erreurs;
    }

    // What the tool left beside its outputs: signature or partial files.
    [[nodiscard]] std::vector<std::string> restes() const
    {
        std::vector<std::string> noms;
        for (const auto& f : fs::directory_iterator(d_.chemin())) {
            // Only the last extension counts, so "pages.tar.gz.part" and "pages.tar.gz.minisig"
            // are both caught, while "pages.sig" is not. Subfolders are not searched.
            if (f.path().extension() == ".minisig" || f.path().extension() == ".part") {
                noms.push_back(f.path().filename().string());
            }
        }
        // directory_iterator gives names in no particular order, and the tests compare whole
        // lists.
        std::ranges::sort(noms);
        return noms;
    }

    [[nodiscard]] std::string cle() const { return texte_de_cle(fixture("cle-test.pub")); }

    // Holds what a test writes, and also sortie.txt and erreurs.txt from executer: a test file
    // with one of those names would be overwritten by the next run.
    DossierTemporaire d_;
};

TEST_F(OutilPaquet, PlierSignerPuisVerifierCommeLaCoquille)
{
    const auto archive = d_ / "pages.tar.gz";
    const auto plie = executer(d_, {"plier", (d_ / "pages").string(), "0.4.0+rc.1", "0.2.0", "-o", archive.string()});
    ASSERT_EQ(plie.code, 0) << plie.erreurs;
    // The += works on a temporary copy, so archive keeps its value. It appends without a separator
    // and gives "pages.tar.gz.part", where / would name a file inside the archive's path.
    EXPECT_FALSE(fs::exists(fs::path(archive) += ".part"));
    signer_dans(archive, d_ / "pages.sig");

    const auto verifie =
        executer(d_, {"verifier", archive.string(), (d_ / "pages.sig").string(), (d_ / "cle.txt").string()});
    EXPECT_EQ(verifie.code, 0) << verifie.erreurs;
    // 39 + 21 + 3 = 63 bytes: the size counts the unpacked pages, without the generated card. The
    // two versions are read from that card, not from the command line of this run.
    EXPECT_EQ(verifie.sortie, "version : 0.4.0+rc.1\nminimum : 0.2.0\nfichiers : 3\ntaille : 63\n");
    EXPECT_EQ(verifie.erreurs, "");

    // The unpacked view has a leading slash on each path and lists pages only: no paquet.json, no
    // link and no empty folder.
    const auto p = interface::deplier_le_paquet(lire_le_fichier_entier(archive));
    ASSERT_TRUE(p.has_value()) << p.error();
    // The comparator is spelled out because == exists only between maps of the same type,
    // comparator included.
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
    // Both runs fold the same version and minimum, since these are written into the archive and
    // would change its bytes.
    ASSERT_EQ(executer(d_, {"plier", (d_ / "pages").string(), "1.0.0", "1.0.0", "-o", (d_ / "a.tar.gz").string()}).code,
              0);
    // Here -o comes before the folder: options may stand anywhere among the arguments without
    // changing the result.
    ASSERT_EQ(executer(d_, {"plier", "-o", (d_ / "b.tar.gz").string(), (d_ / "copie").string(), "1.0.0", "1.0.0"}).code,
              0);
    // Tar entries and the gzip header both have room for a modification time. Had the tool copied
    // times from the disk, or taken files in the order the folder lists them, the two archives
    // could differ.
    EXPECT_EQ(lire_le_fichier_entier(d_ / "a.tar.gz"), lire_le_fichier_entier(d_ / "b.tar.gz"));
}

TEST_F(OutilPaquet, VerifierEchoueAvecLeTexteDeLaCoquille)
{
    const auto archive = d_ / "pages.tar.gz";
    ASSERT_EQ(executer(d_, {"plier", (d_ / "pages").string(), "1.0.0", "1.0.0", "-o", archive.string()}).code, 0);
    signer_dans(archive, d_ / "pages.sig");

    std::string contenu = lire_le_fichier_entier(archive);
    // Flipping one bit always changes the byte, whatever its value, so the signature made above
    // can no longer match.
    contenu[contenu.size() / 2] ^= 0x01;
    ecrire_le_fichier(d_ / "modifiee.tar.gz", contenu);

    // Correctly signed, but not a bundle the shell would serve.
    ecrire_le_fichier(d_ / "sans-index.tar.gz", paquet({{"paquet.json", fiche_json()}, {"page.html", "x"}}));
    signer_dans(d_ / "sans-index.tar.gz", d_ / "sans-index.sig");

    // '#' is outside the Base64 alphabet, so decoding the key fails before any signature can be
    // compared.
    ecrire_le_fichier(d_ / "cle-abimee.txt", "RWR#");
    {
        // Creates the empty file that resize_file needs to find; the inner block closes the stream
        // before the size changes.
        std::ofstream f(d_ / "enorme.tar.gz");
    }
    // 64 << 20 is 67108864, the limit quoted in the expected message; one byte more is the
    // smallest size that must be refused.
    fs::resize_file(d_ / "enorme.tar.gz", (64U << 20U) + 1); // sparse: nothing written

    // Each row names files in d_. The oversized archive comes with a signature made for another
    // file, yet the expected reason is its size: the limit applies while reading, before the
    // signature is looked at. The damaged key comes with a sound archive and its own signature, so
    // nothing but the key can be the cause.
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
        // A refused archive must print no part of the report, not even its version.
        EXPECT_EQ(e.sortie, "");
    }
}

TEST_F(OutilPaquet, PlierRefuseSansRienLaisser)
{
    fs::create_directories(d_ / "sans-index");
    ecrire_le_fichier(d_ / "sans-index/page.html", "x");
    // One output path serves the whole table. That works only because each row checks that the
    // file does not exist after its refusal.
    const auto sortie = d_ / "sortie.tar.gz";
    const auto pages = (d_ / "pages").string();
    // The arguments column holds what goes between "plier" and "-o". The two rows about numbering
    // differ from pairs that fold in other tests: 1.0.0 with minimum 1.0.0 passes, and so does
    // 0.4.0+rc.1 with minimum 0.2.0. A plain 1.2.0 above its minimum 0.1.175 is refused, and
    // 0.1.174+3 is refused because 0.1.174 lies below that minimum.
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
        // Numbered apart from the shells, pages for 0.1.175 would outrank the
        // own pages of every shell released after it.
        {"hors de la serie des coquilles",
         {pages, "1.2.0", "0.1.175"},
         "version 1.2.0 hors de la serie des coquilles : des pages pour les coquilles 0.1.175 et suivantes se "
         "numerotent 0.1.175+N, sans quoi elles passeraient devant les pages des coquilles publiees apres elles"},
        {"une construction d'une coquille plus ancienne que le minimum",
         {pages, "0.1.174+3", "0.1.175"},
         "version 0.1.174+3 hors de la serie des coquilles : des pages pour les coquilles 0.1.175 et suivantes se "
         "numerotent 0.1.175+N, sans quoi elles passeraient devant les pages des coquilles publiees apres elles"},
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
        // The comparison is on the whole stream: one line with the reason, without a usage text or
        // a second message.
        EXPECT_EQ(e.erreurs, c.erreur + "\n");
        EXPECT_FALSE(fs::exists(sortie));
        EXPECT_FALSE(fs::exists(fs::path(sortie) += ".part"));
    }
}

// Signed by the tool, each kind passes the shell's own check with the comment
// that names it; the verifier says so the same way.
TEST_F(OutilPaquet, SignerPuisVerifierChaqueSorte)
{
    // The space and the quotes in the name must survive the tool's own call to minisign as well as
    // the shell line built by executer.
    ecrire_le_fichier(d_ / "quillmoor 'x86'", programme_elf(1000, 62, 2, "0.1.175"));
    // 62 and 183 are the machine numbers that the refusals quote as "ELF 62" and "ELF 183"; in
    // these tests they go with linux-x86_64 and linux-aarch64.
    ecrire_le_fichier(d_ / "quillmoor-arm", programme_elf(1000, 183, 2, "2.0.0-beta.1+7"));
    plier_en(d_ / "pages.tar.gz", "0.4.0+rc.1");
    // The first row names no platform and expects linux-x86_64, the tool's default here. The
    // second gives its options in one order when signing and in the other when verifying, since
    // order must not matter. The last signs into a file chosen with -o and verifies without
    // options, which means a bundle of pages.
    const struct {
        const char* nom;
        std::string fichier;
        std::vector<std::string> options; // of "signer FICHIER"
        std::string signature;
        std::vector<std::string> verification; // after "verifier FICHIER SIGNATURE CLE"
        std::string commentaire, sortie;
    } cas[] = {
        {"programme de cette plateforme",
         "quillmoor 'x86'",
         {"--programme", "0.1.175"},
         "quillmoor 'x86'.minisig",
         {"--programme", "0.1.175"},
         "quillmoor-programme linux-x86_64 0.1.175",
         "programme : linux-x86_64 0.1.175\n"},
        {"programme d'une autre plateforme",
         "quillmoor-arm",
         {"--plateforme", "linux-aarch64", "--programme", "2.0.0-beta.1+7"},
         "quillmoor-arm.minisig",
         {"--programme", "2.0.0-beta.1+7", "--plateforme", "linux-aarch64"},
         "quillmoor-programme linux-aarch64 2.0.0-beta.1+7",
         "programme : linux-aarch64 2.0.0-beta.1+7\n"},
        {"paquet des pages, signature nommee",
         "pages.tar.gz",
         {"--interface", "0.4.0+rc.1", "-o", (d_ / "pages.sig").string()},
         "pages.sig",
         {},
         "quillmoor-interface 0.4.0+rc.1",
         "version : 0.4.0+rc.1\nminimum : 0.1.0\nfichiers : 3\ntaille : 63\n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        std::vector<std::string> signature{"signer", (d_ / c.fichier).string(), "-s", fixture("cle-test.key").string()};
        signature.insert(signature.end(), c.options.begin(), c.options.end());
        const auto signe = executer(d_, signature);
        ASSERT_EQ(signe.code, 0) << signe.erreurs;
        EXPECT_EQ(signe.sortie, "");
        EXPECT_EQ(signe.erreurs, "");

        // verifier_la_signature takes the signature file wrapped in Base64, while the tool writes
        // it bare, as the command-line verifier reads it below.
        const auto texte_signature = base64_encoder(lire_le_fichier_entier(d_ / c.signature));
        // On success this returns the trusted comment covered by the signature, so the next check
        // proves that the tool wrote the kind, platform and version inside the signed part.
        const auto commentaire = verifier_la_signature(lire_le_fichier_entier(d_ / c.fichier), texte_signature, cle());
        ASSERT_TRUE(commentaire.has_value()) << commentaire.error();
        EXPECT_EQ(*commentaire, c.commentaire);

        std::vector<std::string> verification{"verifier", (d_ / c.fichier).string(), (d_ / c.signature).string(),
                                              fixture("cle-test.pub").string()};
        // Empty for the bundle: without --programme the verifier prints the report on pages
        // instead of the line on a program.
        verification.insert(verification.end(), c.verification.begin(), c.verification.end());
        const auto verifie = executer(d_, verification);
        EXPECT_EQ(verifie.code, 0) << verifie.erreurs;
        EXPECT_EQ(verifie.sortie, c.sortie);
    }
    // The bundle's signature went to pages.sig, so only two .minisig files remain, and no partial
    // one. The name with a space sorts first because a space comes before '-' in byte order.
    EXPECT_EQ(restes(), (std::vector<std::string>{"quillmoor 'x86'.minisig", "quillmoor-arm.minisig"}));
}

// minisign asks an encrypted key's password on its standard input and tells of
// its progress on its standard output. A stand-in does both, without the
// seconds of key derivation a real encrypted key costs.
TEST_F(OutilPaquet, MinisignLitLeTerminalEtNEcritQueSurLesErreurs)
{
    // The script prompts on its error stream, reads one line, reports progress on its standard
    // output, then walks its arguments and writes the line it read to the path after -x. The loop
    // stops at one remaining argument, so "$2" exists whenever it is used. It relies on shell
    // builtins alone, as the PATH given below holds nothing but this folder.
    ecrire_le_fichier(d_ / "bin/minisign", "#!/bin/sh\n"
                                           "printf 'Password: ' >&2\n"
                                           "read -r mot\n"
                                           "printf 'decrypting the secret key... done\\n'\n"
                                           "while [ $# -gt 1 ]; do\n"
                                           "  [ \"$1\" = -x ] && printf '%s' \"$mot\" >\"$2\"\n"
                                           "  shift\n"
                                           "done\n");
    // Without the execute permission the script could not be started through PATH.
    fs::permissions(d_ / "bin/minisign", fs::perms::owner_all);
    ecrire_le_fichier(d_ / "mot-de-passe", "ouvre-toi\n");
    ecrire_le_fichier(d_ / "quillmoor", programme_elf(1000, 62, 2, "1.0.0"));

    // The password file becomes the tool's standard input, which the tool has to pass on to
    // minisign untouched.
    const auto e = executer(d_, {"signer", (d_ / "quillmoor").string(), "--programme", "1.0.0"},
                            {.path = (d_ / "bin").string(), .entree = d_ / "mot-de-passe"});
    EXPECT_EQ(e.code, 0) << e.erreurs;
    EXPECT_EQ(e.sortie, "");
    // The progress line was printed on minisign's standard output and must show up here, after the
    // prompt: the tool sends both streams to its own error stream and keeps its standard output
    // empty for scripts.
    EXPECT_EQ(e.erreurs, "Password: decrypting the secret key... done\n");
    // The file holds the line that was read, which proves that the input got through and that the
    // signature path defaults to FILE.minisig. read drops the newline and printf adds none, hence
    // the exact text.
    EXPECT_EQ(lire_le_fichier_entier(d_ / "quillmoor.minisig"), "ouvre-toi");
}

TEST_F(OutilPaquet, SignerRefuseSansRienEcrire)
{
    ecrire_le_fichier(d_ / "quillmoor", programme_elf(1000, 62, 2, "1.0.0"));
    ecrire_le_fichier(d_ / "quillmoor-arm", programme_elf(1000, 183, 2, "1.0.0"));
    // Built without a version, for the row where the program cannot say which one it is.
    ecrire_le_fichier(d_ / "sans-version", programme_elf());
    plier_en(d_ / "pages.tar.gz", "1.0.0");
    // Used as PATH: the folder exists but holds no program, so minisign cannot be found.
    fs::create_directories(d_ / "vide");
    const auto chemin = [&](const char* nom) { return (d_ / nom).string(); };
    // The reason is taken from the unpacking function itself, so the row follows its wording
    // instead of repeating it.
    const auto pas_un_paquet = interface::deplier_le_paquet(programme_elf());
    ASSERT_FALSE(pas_un_paquet.has_value());
    // An empty path column keeps the PATH of the tests. Only the last row gives a key with -s; the
    // others are expected to stop on the version, on the content of the file or on the search for
    // minisign. The last expected text ends at "(code " because the number that follows is
    // minisign's own.
    const struct {
        const char* nom;
        std::vector<std::string> arguments; // after "signer"
        std::string path;
        std::string erreur; // the last line
    } cas[] = {
        {"version illisible",
         {chemin("quillmoor"), "--programme", "1.0"},
         "",
         "version \"1.0\" n'est pas une version semantique (trois nombres attendus)"},
        {"une archive signee comme programme",
         {chemin("pages.tar.gz"), "--programme", "1.0.0"},
         "",
         chemin("pages.tar.gz") + " : fichier refuse : ce n'est pas un programme ELF"},
        {"le programme d'une autre machine",
         {chemin("quillmoor-arm"), "--programme", "1.0.0"},
         "",
         chemin("quillmoor-arm") + " : fichier refuse : programme pour une autre machine (ELF 183)"},
        // A build whose -DQUILLMOOR_VERSION was forgotten: published as the
        // next version, it would offer itself again at every start.
        {"un programme d'une autre version",
         {chemin("quillmoor"), "--programme", "1.0.1"},
         "",
         chemin("quillmoor") + " : fichier refuse : ce programme est la version 1.0.0, pas 1.0.1 (construit sans "
                               "-DQUILLMOOR_VERSION=1.0.1 ?)"},
        {"un programme qui ne dit pas sa version",
         {chemin("sans-version"), "--programme", "1.0.0"},
         "",
         chemin("sans-version") + " : fichier refuse : le programme ne dit pas sa version"},
        {"une plateforme qui n'est pas celle d'un programme",
         {chemin("quillmoor"), "--programme", "1.0.0", "--plateforme", "linux-x86_64-deb"},
         "",
         chemin("quillmoor") + " : fichier refuse : plateforme inconnue linux-x86_64-deb"},
        {"un paquet d'une autre version",
         {chemin("pages.tar.gz"), "--interface", "1.0.1"},
         "",
         chemin("pages.tar.gz") + " : le paquet dit 1.0.0, pas 1.0.1"},
        {"un programme signe comme paquet",
         {chemin("quillmoor"), "--interface", "1.0.0"},
         "",
         chemin("quillmoor") + " : " + pas_un_paquet.error()},
        {"minisign absent",
         {chemin("quillmoor"), "--programme", "1.0.0"},
         chemin("vide"),
         "minisign introuvable : installez-le (paquet minisign)"},
        {"minisign echoue",
         {chemin("quillmoor"), "--programme", "1.0.0", "-s", chemin("absente.key")},
         "",
         "minisign a echoue (code "},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        auto arguments = c.arguments;
        arguments.insert(arguments.begin(), "signer");
        const auto e = executer(d_, arguments, {.path = c.path});
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.sortie, "");
        ASSERT_TRUE(e.erreurs.ends_with("\n")) << e.erreurs;
        // Cuts out the last line, since minisign may have written others before it. For "a\nb\n"
        // the size is 4: the search starts at index 2, finds the newline at 1, and the cut at 2
        // leaves "b\n". With a single line rfind returns npos, and npos + 1 is 0, so the whole
        // text is kept. The assertion above makes sure there is a final newline to skip.
        const auto derniere = e.erreurs.substr(e.erreurs.rfind('\n', e.erreurs.size() - 2) + 1);
        EXPECT_TRUE(derniere.starts_with(c.erreur)) << derniere;
        // Checked within the loop so that a leftover is reported under the row that caused it. The
        // archive folded above has neither ending and does not count.
        EXPECT_EQ(restes(), std::vector<std::string>{});
    }
}

// Each row: a file signed with a trusted comment, judged as the updater
// judges a download.
TEST_F(OutilPaquet, VerifierUnProgrammeCommeLaMiseAJour)
{
    // One program, for linux-x86_64 in version 0.1.175, serves most rows: what varies is the
    // signed comment and what the caller asks for.
    const auto programme = programme_elf(1000, 62, 2, "0.1.175");
    const auto archive = paquet(entrees_minimales());
    // The signature itself matches in each row, so the refusal comes from what it says or from the
    // file. With comment 0.1.174 and --programme 0.1.175, the versions disagree. With the right
    // comment on an archive, the content is still examined and refused. When comment and option
    // both say linux-aarch64, the machine number in the file, 62, has the last word. Without
    // options the last row is judged as a bundle, so a program's comment does not fit.
    const struct {
        const char* nom;
        std::string octets, commentaire;
        std::vector<std::string> options;
        std::string erreur;
    } cas[] = {
        {"une autre version",
         programme,
         "quillmoor-programme linux-x86_64 0.1.174",
         {"--programme", "0.1.175"},
         "signature d'une autre version : 0.1.174 au lieu de 0.1.175"},
        {"une autre plateforme",
         programme,
         "quillmoor-programme linux-aarch64 0.1.175",
         {"--programme", "0.1.175"},
         "signature d'une autre plateforme : linux-aarch64 au lieu de linux-x86_64"},
        {"un paquet des pages",
         programme,
         "quillmoor-interface 0.1.175",
         {"--programme", "0.1.175"},
         "signature faite pour autre chose : \"quillmoor-interface 0.1.175\""},
        {"le commentaire de minisign",
         programme,
         "timestamp:1767225600\tfile:quillmoor",
         {"--programme", "0.1.175"},
         "signature faite pour autre chose : \"timestamp:1767225600\tfile:quillmoor\""},
        {"le bon commentaire sur une archive",
         archive,
         "quillmoor-programme linux-x86_64 0.1.175",
         {"--programme", "0.1.175"},
         "fichier refuse : ce n'est pas un programme ELF"},
        {"une plateforme que le fichier n'est pas",
         programme,
         "quillmoor-programme linux-aarch64 0.1.175",
         {"--programme", "0.1.175", "--plateforme", "linux-aarch64"},
         "fichier refuse : programme pour une autre machine (ELF 62)"},
        {"une version illisible",
         programme,
         "quillmoor-programme linux-x86_64 0.1.175",
         {"--programme", "v0.1.175"},
         "version illisible : " + lire_la_version("v0.1.175").error()},
        {"une signature de programme sur un paquet",
         archive,
         "quillmoor-programme linux-x86_64 1.2.3",
         {},
         "signature faite pour autre chose : \"quillmoor-programme linux-x86_64 1.2.3\""},
    };
    // Gives each row its own file, fichier-0, fichier-1 and so on, while signature.txt is
    // rewritten for each.
    int n = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto fichier = d_ / fmt::format("fichier-{}", n++);
        ecrire_le_fichier(fichier, c.octets);
        // The signature is made after the file is written, because it covers the bytes on disk.
        ecrire_le_fichier(d_ / "signature.txt",
                          signer(fichier, fixture("cle-test.key"), {.commentaire = c.commentaire}));
        std::vector<std::string> arguments{"verifier", fichier.string(), (d_ / "signature.txt").string(),
                                           (d_ / "cle.txt").string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto e = executer(d_, arguments);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.erreurs, c.erreur + "\n");
        EXPECT_EQ(e.sortie, "");
    }
}

// What the tool publishes, read back by the shell's own readers, announces a
// file whose signature the shell accepts for that release.
TEST_F(OutilPaquet, LaCoquilleLitCeQuiEstPublie)
{
    ecrire_le_fichier(d_ / "quillmoor", programme_elf(4000, 62, 2, "0.1.175"));
    ecrire_le_fichier(d_ / "quillmoor-arm", programme_elf(4000, 183, 2, "0.2.0"));
    signer_avec_l_outil(d_ / "quillmoor", {"--programme", "0.1.175"});
    signer_avec_l_outil(d_ / "quillmoor-arm", {"--programme", "0.2.0", "--plateforme", "linux-aarch64"});
    // An empty optional means that the option was not given. Notes and severity must then be
    // missing from what is read back, whereas a date is expected in any case.
    const struct {
        const char* nom;
        std::string fichier, plateforme, version;
        std::vector<std::string> options;
        std::optional<std::string> notes, date, severite;
    } cas[] = {
        {"toutes les options",
         "quillmoor",
         "linux-x86_64",
         "0.1.175",
         {"--notes", "Corrections\n\xC3\xA9t\xC3\xA9", "--date", "2026-12-01T10:00:00+01:00", "--severite",
          "obligatoire"},
         "Corrections\n\xC3\xA9t\xC3\xA9",
         "2026-12-01T10:00:00+01:00",
         "obligatoire"},
        {"le minimum, pour une autre plateforme",
         "quillmoor-arm",
         "linux-aarch64",
         "0.2.0",
         {"--plateforme", "linux-aarch64"},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto url = "https://exemple.fr/telechargements/" + c.fichier;
        // The signature file is not among the arguments, as the tool finds it beside the program.
        // The public key is, because the tool checks the signature before announcing the file.
        std::vector<std::string> arguments{
            "publication", "programme", (d_ / c.fichier).string(),        c.version, "--url",
            url,           "-p",        fixture("cle-test.pub").string(), "-o",      (d_ / "latest.json").string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto e = executer(d_, arguments);
        ASSERT_EQ(e.code, 0) << e.erreurs;
        EXPECT_EQ(e.sortie + e.erreurs, "");

        const auto texte = lire_le_fichier_entier(d_ / "latest.json");
        // 0.1.174 stands for the version already installed. Both published versions, 0.1.175 and
        // 0.2.0, are newer, so the reader has a release to offer.
        const auto lue = maj::lire_le_document_de_version(texte, c.plateforme, "0.1.174");
        ASSERT_TRUE(lue.has_value()) << lue.error();
        // Two layers to unwrap: the outer one fails on a document that cannot be read, the inner
        // one is empty when there is no release to offer.
        ASSERT_TRUE(lue->has_value()) << texte;
        const auto& publiee = **lue;
        EXPECT_EQ(publiee.version, c.version);
        EXPECT_EQ(publiee.url, url);
        EXPECT_EQ(publiee.notes, c.notes);
        ASSERT_TRUE(publiee.date.has_value());
        if (c.date) {
            // A given date is kept character for character, with its +01:00 offset, and is not
            // converted to UTC.
            EXPECT_EQ(*publiee.date, *c.date);
        } else {
            // Without --date the tool fills in a moment of its own, which the test cannot predict,
            // so only the form is checked, such as 2026-12-01T10:00:00Z.
            EXPECT_TRUE(std::regex_match(*publiee.date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
                << *publiee.date;
        }
        const auto document = nlohmann::json::parse(texte);
        // Read from the raw JSON because the release read above is not asked for it. The key is
        // tested first: on a constant document, operator[] must not be used with a key that is
        // missing.
        EXPECT_EQ(document.contains("severite") ? std::optional(document["severite"].get<std::string>()) : std::nullopt,
                  c.severite);
        // The full check of a download, with the signature taken from the document rather than
        // from the .minisig file: what was published has to be enough by itself.
        const auto juge = maj::verifier_le_programme_publie(lire_le_fichier_entier(d_ / c.fichier), publiee.signature,
                                                            cle(), c.plateforme, publiee.version);
        EXPECT_TRUE(juge.has_value()) << juge.error();
    }

    plier_en(d_ / "pages.tar.gz", "0.4.0+rc.1");
    signer_avec_l_outil(d_ / "pages.tar.gz", {"--interface", "0.4.0+rc.1"});
    // Unlike a program, a bundle is published without a version argument: the manifest must still
    // say 0.4.0+rc.1, which the archive's card carries. The key is given by the long name
    // --cle-publique, and in its text form.
    const auto e = executer(d_, {"publication", "interface", (d_ / "pages.tar.gz").string(), "--url",
                                 "https://exemple.fr/interface/0.4.0+rc.1.tar.gz", "--cle-publique",
                                 (d_ / "cle.txt").string(), "-o", (d_ / "interface.json").string()});
    ASSERT_EQ(e.code, 0) << e.erreurs;
    EXPECT_EQ(e.sortie + e.erreurs, "");
    const auto manifeste = interface::lire_le_manifeste(lire_le_fichier_entier(d_ / "interface.json"));
    ASSERT_TRUE(manifeste.has_value()) << manifeste.error();
    EXPECT_EQ(manifeste->version, "0.4.0+rc.1");
    EXPECT_EQ(manifeste->url, "https://exemple.fr/interface/0.4.0+rc.1.tar.gz");
    // The manifest's signature goes straight to the check, so it is already in the Base64 form
    // that function takes.
    const auto commentaire =
        verifier_la_signature(lire_le_fichier_entier(d_ / "pages.tar.gz"), manifeste->signature, cle());
    ASSERT_TRUE(commentaire.has_value()) << commentaire.error();
    EXPECT_TRUE(interface::accepter_le_commentaire_d_interface(*commentaire, manifeste->version).has_value());
    // Publishing adds no partial file. In byte order '-' comes before '.', so
    // quillmoor-arm.minisig precedes quillmoor.minisig.
    EXPECT_EQ(restes(),
              (std::vector<std::string>{"pages.tar.gz.minisig", "quillmoor-arm.minisig", "quillmoor.minisig"}));
}

TEST_F(OutilPaquet, PublicationRefuseCeQueLaCoquilleRefuserait)
{
    ecrire_le_fichier(d_ / "quillmoor", programme_elf(1000, 62, 2, "0.1.175"));
    signer_avec_l_outil(d_ / "quillmoor", {"--programme", "0.1.175"});
    // The right comment, another key.
    ecrire_le_fichier(d_ / "etranger", programme_elf(1000, 62, 2, "0.1.175"));
    // The second half of the pair is the one that signs. Its public half is never given to the
    // tool, which checks against cle-test.pub.
    const auto autre_cle = nouvelle_paire(d_).second;
    // The returned text is ignored here: what counts is the signature file that signer leaves
    // beside its input, which publication will read.
    signer(d_ / "etranger", autre_cle, {.commentaire = "quillmoor-programme linux-x86_64 0.1.175"});
    plier_en(d_ / "pages.tar.gz", "1.0.0");
    signer_avec_l_outil(d_ / "pages.tar.gz", {"--interface", "1.0.0"});
    // The same bytes under another name, so that this copy can have a signature of its own with a
    // program's comment while pages.tar.gz keeps the right one.
    ecrire_le_fichier(d_ / "comme-programme.tar.gz", lire_le_fichier_entier(d_ / "pages.tar.gz"));
    signer(d_ / "comme-programme.tar.gz", fixture("cle-test.key"),
           {.commentaire = "quillmoor-programme linux-x86_64 1.0.0"});
    ecrire_le_fichier(d_ / "sans-signature.tar.gz", lire_le_fichier_entier(d_ / "pages.tar.gz"));
    // Folded and signed around the tool, numbered apart from the shells.
    ecrire_le_fichier(d_ / "hors-serie.tar.gz",
                      paquet({{"paquet.json", fiche_json("1.2.0", "0.1.175")}, {"index.html", "<p>1.2.0</p>"}}));
    // Key and comment are both right, which leaves the numbering, 1.2.0 for shells from 0.1.175,
    // as the only reason to refuse it.
    signer(d_ / "hors-serie.tar.gz", fixture("cle-test.key"), {.commentaire = "quillmoor-interface 1.2.0"});

    const auto sortie = d_ / "publie.json";
    // Builds a complete command line, so that a row shows only what is wrong with it. The extra
    // arguments go right after the file because a program's version is positional; the common
    // options follow.
    const auto publier = [&](std::string sorte, std::string fichier, std::vector<std::string> autres,
                             std::string url = "https://exemple.fr/f") {
        std::vector<std::string> a{"publication", std::move(sorte), (d_ / fichier).string()};
        a.insert(a.end(), autres.begin(), autres.end());
        a.insert(a.end(), {"--url", std::move(url), "-p", fixture("cle-test.pub").string(), "-o", sortie.string()});
        return a;
    };
    // The platform must match the signed one exactly: a program signed for linux-x86_64 cannot be
    // announced as linux-x86_64-deb, even though the file is the same. The rows on address, date
    // and severity use files that are correctly signed, so only the option can be at fault.
    const struct {
        const char* nom;
        std::vector<std::string> arguments;
        std::string erreur;
    } cas[] = {
        {"une autre version que la signee", publier("programme", "quillmoor", {"0.1.176"}),
         "signature d'une autre version : 0.1.175 au lieu de 0.1.176"},
        {"une entree pour un autre installateur",
         publier("programme", "quillmoor", {"0.1.175", "--plateforme", "linux-x86_64-deb"}),
         "signature d'une autre plateforme : linux-x86_64 au lieu de linux-x86_64-deb"},
        {"signe par une autre cle", publier("programme", "etranger", {"0.1.175"}), "signature refusee"},
        {"un paquet publie comme programme", publier("programme", "pages.tar.gz", {"1.0.0"}),
         "signature faite pour autre chose : \"quillmoor-interface 1.0.0\""},
        {"un programme publie comme paquet", publier("interface", "comme-programme.tar.gz", {}),
         "signature faite pour autre chose : \"quillmoor-programme linux-x86_64 1.0.0\""},
        {"un paquet hors de la serie des coquilles", publier("interface", "hors-serie.tar.gz", {}),
         "version 1.2.0 hors de la serie des coquilles : des pages pour les coquilles 0.1.175 et suivantes se "
         "numerotent 0.1.175+N, sans quoi elles passeraient devant les pages des coquilles publiees apres elles"},
        {"un paquet sans signature", publier("interface", "sans-signature.tar.gz", {}),
         (d_ / "sans-signature.tar.gz.minisig").string() + " : No such file or directory"},
        {"une adresse en http", publier("interface", "pages.tar.gz", {}, "http://exemple.fr/f"),
         "adresse refusee : \"http://exemple.fr/f\" (une adresse https:// est attendue)"},
        {"une adresse sans rien apres https://", publier("programme", "quillmoor", {"0.1.175"}, "https://"),
         "adresse refusee : \"https://\" (une adresse https:// est attendue)"},
        {"une date sans heure", publier("programme", "quillmoor", {"0.1.175", "--date", "2026-12-01"}),
         "date refusee : \"2026-12-01\" (forme attendue : 2026-12-01T10:00:00Z)"},
        {"une severite inconnue", publier("programme", "quillmoor", {"0.1.175", "--severite", "urgente"}),
         "severite inconnue : \"urgente\" (seule \"obligatoire\" existe)"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Puts an earlier document in place before each run. A refusal must leave it as it was, so
        // that a failed publication does not remove the one in use.
        ecrire_le_fichier(sortie, "ancien\n");
        const auto e = executer(d_, c.arguments);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.erreurs, c.erreur + "\n");
        EXPECT_EQ(lire_le_fichier_entier(sortie), "ancien\n");
        EXPECT_FALSE(fs::exists(fs::path(sortie) += ".part"));
    }
}

TEST_F(OutilPaquet, UnUsageIncorrectSortAvecLeCodeDeux)
{
    const auto pages = (d_ / "pages").string();
    // Mistakes in the form of the command, not in its values: a missing or extra argument, an
    // option without its value, an option given twice, two kinds at once, or an option that does
    // not belong to the kind, such as --plateforme or --notes with a bundle. Names like "f" or "k"
    // are not created by the test, so the tool has to judge the command line before it opens a
    // file.
    const std::vector<std::vector<std::string>> cas = {
        {},
        {"inconnue"},
        {"plier", pages, "1.0.0", "1.0.0"},
        {"plier", pages, "1.0.0", "-o", "x.tar.gz"},
        {"plier", pages, "1.0.0", "1.0.0", "-o"},
        {"plier", pages, "1.0.0", "1.0.0", "-o", "a", "-o", "b"},
        {"verifier", "a", "b"},
        {"verifier", "a", "b", "c", "d"},
        {"verifier", "a", "b", "c", "--plateforme", "linux-x86_64"},
        {"verifier", "a", "b", "c", "--programme"},
        {"signer", "f"},
        {"signer", "f", "g", "--interface", "1.0.0"},
        {"signer", "f", "--programme", "1.0.0", "--interface", "1.0.0"},
        {"signer", "f", "--interface", "1.0.0", "--plateforme", "linux-x86_64"},
        {"signer", "f", "--programme", "1.0.0", "--programme", "1.0.1"},
        {"signer", "f", "--programme", "1.0.0", "--inconnue", "x"},
        {"signer", "f", "--programme", "1.0.0", "-o", ""},
        {"publication"},
        {"publication", "autre", "f", "--url", "https://a/f", "-p", "k", "-o", "x"},
        {"publication", "programme", "f", "--url", "https://a/f", "-p", "k", "-o", "x"},
        {"publication", "programme", "f", "1.0.0", "--url", "https://a/f", "-o", "x"},
        {"publication", "interface", "f", "--url", "https://a/f", "-p", "k"},
        {"publication", "interface", "f", "-p", "k", "-o", "x"},
        {"publication", "interface", "f", "--url", "https://a/f", "-p", "k", "-o", "x", "--notes", "n"},
    };
    for (const auto& arguments : cas) {
        // These rows have no name, so the printed arguments serve to identify a failing one.
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto e = executer(d_, arguments);
        // 2, not 1: a calling script can tell a command it wrote wrongly from a file that was
        // refused.
        EXPECT_EQ(e.code, 2);
        // Only the beginning is fixed, which leaves the rest of the help text free to change.
        EXPECT_TRUE(e.erreurs.starts_with("usage :")) << e.erreurs;
    }
}

} // namespace
} // namespace quillmoor::essais

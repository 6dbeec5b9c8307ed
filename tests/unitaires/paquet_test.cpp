/*
 * Exercises deplier_le_paquet, which turns a gzip-compressed tar held in memory into either a set
 * of files with their script hashes and version data, or a single error text. Archives are
 * assembled from lists of entries, so a test can forge a header, a link or a size that an ordinary
 * tool would not write. Refusals run as tables of cases through one parameterised test, while
 * accepted archives are compared as whole maps and hash lists. Further tests press on the limits:
 * declared size, number of entries, truncated streams and more data than the two working threads
 * may hold between them.
 */
#include "aides_paquet.hpp"
#include "interface/empreinte.hpp"
#include "interface/paquet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace quillmoor::interface {
namespace {

using namespace quillmoor::essais;
using Fichiers = std::map<std::string, std::string, std::less<>>;

// On failure this records the error without stopping the test and returns an empty map, so a
// caller that compares with a non-empty map fails too.
Fichiers deplier_ou_echouer(const std::string& archive)
{
    auto p = deplier_le_paquet(archive);
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // result that holds a value.
    EXPECT_TRUE(p.has_value()) << p.error();
    return p.has_value() ? p->fichiers : Fichiers{};
}

// Bytes that gzip cannot shrink, so a cut in the compressed stream lands inside them.
std::string octets_aleatoires(std::size_t n)
{
    // The fixed seed gives the same bytes on each run, so the place where a cut lands does not
    // move.
    std::mt19937 g(7);
    std::string s(n, '\0');
    std::ranges::generate(s, [&] { return static_cast<char>(g()); });
    return s;
}

// 150 characters, more than the 100 a ustar name field holds. The ".." starts at offset 141, so a
// check made on the shortened name would miss it.
const std::string nom_long_refuse = std::string(140, 'a') + "/../x.html";
#ifdef _WIN32
// There libarchive reads plain names as UTF-8 into UTF-16 and refuses other bytes itself.
const std::string nom_pas_utf8 = "archive : Pathname can't be converted from UTF-8 to current locale.";
// The conversion fails before the path rules see the name, so both cases end with the same text.
const std::string refus_avant_utf8 = nom_pas_utf8;
#else
const std::string nom_pas_utf8 = "chemin illisible";
// The name breaks two rules and the path one wins. The stray byte 0xFF is shown as U+FFFD, which
// keeps the error text itself valid UTF-8.
const std::string refus_avant_utf8 = "chemin refuse : \xEF\xBF\xBD/../x";
#endif
const std::string nom_long = std::string(140, 'b') + "/page.html";

struct CasDeRefus {
    const char* nom;
    std::string archive;
    std::string erreur;
    bool prefixe = false; // the rest comes from libarchive or the JSON parser
};

// GoogleTest finds this operator through the namespace of its argument, so it must stay beside
// CasDeRefus. A failure then prints the short case name instead of the raw bytes of the object.
std::ostream& operator<<(std::ostream& os, const CasDeRefus& c)
{
    return os << c.nom;
}

class Refus : public testing::TestWithParam<CasDeRefus> {};

TEST_P(Refus, LeBundleEntierEchoueAvecLeTexteAttendu)
{
    const auto& c = GetParam();
    const auto p = deplier_le_paquet(c.archive);
    ASSERT_FALSE(p.has_value());
    if (c.prefixe) {
        // The size check demands some detail after the prefix: "archive : " alone would not pass.
        EXPECT_TRUE(p.error().starts_with(c.erreur) && p.error().size() > c.erreur.size()) << p.error();
    } else {
        EXPECT_EQ(p.error(), c.erreur);
    }
}

std::string avec_entete_abime()
{
    std::string t = tar(entrees_minimales());
    // A tar block is 512 bytes: card header at 0, card data at 512, next header at 1024. Offset 3
    // of that header is the "e" of "index.html", which becomes "E", so the stored checksum no
    // longer matches. This holds only while the card comes first and fits in one block.
    t[1024 + 3] ^= 0x20; // index.html header, after the card's header and data
    return gzip(t);
}

// Backslash counts as a separator, and a drive letter is refused even without a slash after it. In
// the two cases with a "court" entry, the record before it supplies the real name, and that name
// must be the one checked. Case names become test names, so they keep to letters, digits and
// underscores and must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Chemins, Refus,
    testing::Values(
        CasDeRefus{"point_point", paquet(entrees_minimales({{"a/../x.txt", "x"}})), "chemin refuse : a/../x.txt"},
        CasDeRefus{"point_point_antislash", paquet(entrees_minimales({{"a\\..\\x.txt", "x"}})),
                   "chemin refuse : a\\..\\x.txt"},
        CasDeRefus{"point_point_seul", paquet(entrees_minimales({{"..", "x"}})), "chemin refuse : .."},
        CasDeRefus{"racine", paquet(entrees_minimales({{"/etc/passwd", "x"}})), "chemin refuse : /etc/passwd"},
        CasDeRefus{"racine_antislash", paquet(entrees_minimales({{"\\x.txt", "x"}})), "chemin refuse : \\x.txt"},
        CasDeRefus{"partage_reseau", paquet(entrees_minimales({{"\\\\serveur\\partage\\x", "x"}})),
                   "chemin refuse : \\\\serveur\\partage\\x"},
        CasDeRefus{"lecteur", paquet(entrees_minimales({{"C:/x.txt", "x"}})), "chemin refuse : C:/x.txt"},
        CasDeRefus{"lecteur_relatif", paquet(entrees_minimales({{"z:x.txt", "x"}})), "chemin refuse : z:x.txt"},
        CasDeRefus{"nom_long_gnu", paquet(entrees_minimales({nom_long_gnu(nom_long_refuse), {"court", "x"}})),
                   "chemin refuse : " + nom_long_refuse},
        CasDeRefus{"chemin_pax", paquet(entrees_minimales({pax("path", "sous/../../pax.txt"), {"court", "x"}})),
                   "chemin refuse : sous/../../pax.txt"},
        CasDeRefus{"utf8_invalide", paquet(entrees_minimales({{"a/\xFF.txt", "x"}})), nom_pas_utf8},
        CasDeRefus{"refus_avant_utf8", paquet(entrees_minimales({{"\xFF/../x", "x"}})), refus_avant_utf8}),
    [](const auto& cas) { return std::string(cas.param.nom); });

// Errors met before an entry is known start with "archive : ", those met while reading its data
// start with the entry's name. Six bytes are less than the ten of a gzip header, and the last case
// declares 5000 bytes but carries three.
INSTANTIATE_TEST_SUITE_P(
    Flux, Refus,
    testing::Values(CasDeRefus{"tar_sans_gzip", tar(entrees_minimales()), "archive : pas un flux gzip"},
                    CasDeRefus{"vide", "", "archive : pas un flux gzip"},
                    CasDeRefus{"gzip_dans_gzip", gzip(paquet(entrees_minimales())),
                               "archive : un seul flux gzip attendu autour du tar"},
                    CasDeRefus{"gzip_sans_tar", gzip("ceci n'est pas un tar"), "archive : ", true},
                    CasDeRefus{"gzip_tronque_dans_l_entete", paquet(entrees_minimales()).substr(0, 6),
                               "archive : ", true},
                    CasDeRefus{"gzip_tronque_dans_les_donnees",
                               [] {
                                   // The 200,000 bytes that do not compress make up nearly the
                                   // whole archive, so keeping 60 percent cuts inside gros.bin,
                                   // after its header has been read. That is why the error names
                                   // this entry.
                                   const auto a = paquet(entrees_minimales({{"gros.bin", octets_aleatoires(200'000)}}));
                                   return a.substr(0, a.size() * 6 / 10);
                               }(),
                               "gros.bin : ", true},
                    CasDeRefus{"entete_abime", avec_entete_abime(), "archive : ", true},
                    CasDeRefus{"taille_declaree_au_dela_des_donnees",
                               paquet(entrees_minimales({{"sous/a.txt", "abc", '0', 5000}})), "sous/a.txt : ", true}),
    [](const auto& cas) { return std::string(cas.param.nom); });

// Each archive has a single fault, so the expected text does not depend on the order of the
// checks. Both required files must sit at the root under their exact names: "sous/index.html" and
// "index.htm" do not count, nor does a link called "index.html". A repeated key in the card is an
// error, unlike a repeated path in the tar, where the last entry wins.
INSTANTIATE_TEST_SUITE_P(
    Fiche, Refus,
    testing::Values(
        CasDeRefus{"sans_fiche", paquet({{"index.html", "x"}}), "paquet.json absente"},
        CasDeRefus{"fiche_hors_racine", paquet({{"sous/paquet.json", fiche_json()}, {"index.html", "x"}}),
                   "paquet.json absente"},
        CasDeRefus{"cle_en_double",
                   paquet({{"paquet.json", R"({"version":"1.2.3","logiciel_minimum":"0.1.0","version":"1.2.4"})"},
                           {"index.html", "x"}}),
                   "paquet.json illisible : cle en double : \"version\""},
        CasDeRefus{"pas_du_json", paquet({{"paquet.json", "version=1.2.3"}, {"index.html", "x"}}),
                   "paquet.json illisible : ", true},
        CasDeRefus{"pas_un_objet", paquet({{"paquet.json", R"(["1.2.3"])"}, {"index.html", "x"}}),
                   "paquet.json illisible : un objet JSON est attendu"},
        CasDeRefus{"sans_minimum", paquet({{"paquet.json", R"({"version":"1.2.3"})"}, {"index.html", "x"}}),
                   "paquet.json illisible : cle \"logiciel_minimum\" absente"},
        CasDeRefus{"version_nombre",
                   paquet({{"paquet.json", R"({"version":1,"logiciel_minimum":"0.1.0"})"}, {"index.html", "x"}}),
                   "paquet.json illisible : \"version\" doit etre un texte"},
        CasDeRefus{"version_invalide", paquet({{"paquet.json", fiche_json("1.2")}, {"index.html", "x"}}),
                   "paquet.json : version \"1.2\" n'est pas une version semantique (trois nombres attendus)"},
        CasDeRefus{"minimum_invalide", paquet({{"paquet.json", fiche_json("1.2.3", "v0.1.0")}, {"index.html", "x"}}),
                   "paquet.json : minimum \"v0.1.0\" n'est pas une version semantique (caractere interdit dans un "
                   "nombre)"},
        CasDeRefus{"index_absente",
                   paquet({{"paquet.json", fiche_json()}, {"sous/index.html", "x"}, {"index.htm", "x"}}),
                   "index.html absente"},
        CasDeRefus{"index_seulement_en_lien",
                   paquet({{"paquet.json", fiche_json()},
                           {"index.html", "", '2', std::nullopt, "autre.html"},
                           {"autre.html", "x"}}),
                   "index.html absente"}),
    [](const auto& cas) { return std::string(cas.param.nom); });

TEST(Paquet, SeulsLesFichiersOrdinairesSontGardes)
{
    // The type digits are those of ustar: 1 hard link, 2 symbolic link, 3 and 4 devices, 5
    // directory, 6 FIFO. Such entries are skipped, not refused, which is why "../hors.html" passes
    // here as a link although a regular file with that path would fail the whole archive. Names
    // starting with "._" are dropped in any folder.
    const auto fichiers = deplier_ou_echouer(paquet(entrees_minimales({
        {"assets/", "", '5'},
        {"/", "", '5'}, // not a file: skipped before its path is looked at
        {"lien.html", "", '2', std::nullopt, "index.html"},
        {"../hors.html", "", '2', std::nullopt, "/etc/passwd"},
        {"dur.html", "", '1', std::nullopt, "index.html"},
        pax("comment", "lien dur avec un corps"),                            // pax allows a hard link to carry data,
        {"dur-avec-donnees.html", "12345", '1', std::nullopt, "index.html"}, // then reported as a regular file
        {"caractere", "", '3'},
        {"bloc", "", '4'},
        {"fifo", "", '6'},
        {"._index.html", "metadonnees"},
        {"assets/._app.js", "metadonnees"},
        {".", "sans nom"}, // a regular file whose path has no component left
    })));
    std::vector<std::string> cles;
    for (const auto& [cle, contenu] : fichiers) {
        cles.push_back(cle);
    }
    // The card is missing too: it is read for its versions but not kept among the files.
    EXPECT_EQ(cles, std::vector<std::string>{"/index.html"});
}

TEST(Paquet, LesCheminsDonnentLeurCleEtLeDernierDoublonGagne)
{
    // Duplicates are recognised after the path is normalised: ".\\autre.html" and "autre.html"
    // both give "/autre.html", so the second content stays. "C:" is refused only at the start of a
    // path, hence "a/C:b.txt" is kept. For the long name, the entry itself carries the first 100
    // characters and the record before it restores all 150.
    const auto fichiers = deplier_ou_echouer(paquet(entrees_minimales({
        {"./page.html", "premier"},
        {"page.html", "second"},
        {"autre.html", "premier"},
        {".\\autre.html", "second"},
        {"assets\\app.css", "a"},
        {"a//b/./c.txt", "c"},
        {"a/C:b.txt", "deux-points"},
        {"caf\xC3\xA9.css", "ustar brut"},
        pax("path", "\xC3\xA9t\xC3\xA9/\xC3\xBC.txt"), // UTF-8 in PAX, whatever the process locale
        {"ete-u.txt", "pax"},
        nom_long_gnu(nom_long),
        {nom_long.substr(0, 100), "long"},
        {"court.txt", "abcdef", '0', 3}, // only the declared bytes; the rest is block padding
    })));
    const Fichiers attendus = {
        {"/index.html", "<p>accueil</p>"},
        {"/page.html", "second"},
        {"/autre.html", "second"},
        {"/assets/app.css", "a"},
        {"/a/b/c.txt", "c"},
        {"/a/C:b.txt", "deux-points"},
        {"/caf\xC3\xA9.css", "ustar brut"},
        {"/\xC3\xA9t\xC3\xA9/\xC3\xBC.txt", "pax"},
        {"/" + nom_long, "long"},
        {"/court.txt", "abc"},
    };
    EXPECT_EQ(fichiers, attendus);
}

// A sparse entry (GNU's PAX form): its stored data are the map's regions, and
// the holes between and after them read as zeros, up to the declared size
// (GNU tar ends the map with an empty region there; without it the size says).
EntreeTar creux(std::string_view taille, std::string_view carte)
{
    auto e = pax("GNU.sparse.size", taille);
    // Each PAX record starts with its own length, so two can be joined in one extended header;
    // both then apply to the entry that follows.
    e.contenu += pax("GNU.sparse.map", carte).contenu;
    return e;
}

TEST(Paquet, LesTrousDUneEntreeCreuseSontDesZeros)
{
    // The map is a list of offset and length pairs. "4,3" puts "abc" at offset 4: four zeros,
    // three letters, then three zeros to reach the declared size of 10.
    for (const std::string_view carte : {"4,3,10,0", "4,3"}) {
        SCOPED_TRACE(carte);
        const auto fichiers = deplier_ou_echouer(paquet(entrees_minimales({creux("10", carte), {"creux.bin", "abc"}})));
        ASSERT_TRUE(fichiers.contains("/creux.bin"));
        // The length is given because the literal starts with a zero byte; without it the string
        // would be empty.
        EXPECT_EQ(fichiers.at("/creux.bin"), std::string("\0\0\0\0abc\0\0\0", 10));
    }

    // In the first case the region runs from 4 to 7 in a file of 5 bytes. In the second the next
    // region starts at 0 although the previous one ended at 8.
    const struct {
        const char* nom;
        std::string_view taille;
        std::string_view carte;
    } refus[] = {
        {"region au dela de la taille", "5", "4,3,5,0"},
        {"regions dans le desordre", "10", "6,2,0,2,10,0"},
    };
    for (const auto& c : refus) {
        SCOPED_TRACE(c.nom);
        const auto p = deplier_le_paquet(paquet(entrees_minimales({creux(c.taille, c.carte), {"creux.bin", "abcd"}})));
        ASSERT_FALSE(p.has_value());
        EXPECT_TRUE(p.error().starts_with("creux.bin : ")) << p.error();
    }
}

TEST(Paquet, CeQuiSuitLeTarNeChangeRien)
{
    const std::string t = tar(entrees_minimales({{"sous/a.js", "alert(1)"}}));
    const auto reference = deplier_ou_echouer(gzip(t));
    // Without this check, a failed reference would be an empty map and could equal other failed
    // results. The two files are index.html and sous/a.js.
    ASSERT_EQ(reference.size(), 2U);
    const struct {
        const char* nom;
        std::string archive;
    } cas[] = {
        {"dechets apres le flux gzip", gzip(t) + "des dechets \x1F\x8B"},
        {"zeros apres le flux gzip", gzip(t) + std::string(10240, '\0')},
        {"deux membres gzip", gzip(t.substr(0, 700)) + gzip(t.substr(700))},
        {"donnees apres la fin du tar", gzip(t + "n'importe quoi, jamais lu")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(deplier_ou_echouer(c.archive), reference);
    }
}

TEST(Paquet, LaTailleDeclareeEstBorneeAvantDeLireLesDonnees)
{
    // Real files, plus ignored entries that must not count; the last entry declares
    // the rest of the budget in its header but carries no data at all.
    const std::vector<EntreeTar> debut = entrees_minimales({
        {"petit.txt", std::string(1000, 'p')},
        {"._ignore", std::string(5000, 'i')},
        {"dossier/", "", '5'},
    });
    std::uint64_t deja = 0;
    for (const auto& e : debut) {
        // Applies the counting rule expected of the reader: regular files count, the card
        // included, while the 5000 bytes of "._ignore" and the folder do not. A different count on
        // either side would make one of the two checks around the limit fail.
        deja += e.type == '0' && !e.nom.starts_with("._") ? e.contenu.size() : 0;
    }
    const auto avec_gros = [&](std::uint64_t declare) {
        // Works on a copy, so each call adds its large entry to the same starting list.
        auto entrees = debut;
        entrees.push_back({"sous/gros.bin", "", '0', declare});
        return gzip(tar(entrees, false));
    };
    // Exactly at the limit: accepted by the size rule, so the reader goes on and
    // finds the data missing.
    const auto a_la_limite = deplier_le_paquet(avec_gros(taille_depliee_maximale - deja));
    ASSERT_FALSE(a_la_limite.has_value());
    EXPECT_TRUE(a_la_limite.error().starts_with("sous/gros.bin : ")) << a_la_limite.error();
    // One byte more: refused before any data is read or allocated.
    const auto au_dela = deplier_le_paquet(avec_gros(taille_depliee_maximale - deja + 1));
    ASSERT_FALSE(au_dela.has_value());
    EXPECT_EQ(au_dela.error(), "archive trop grosse une fois depliee");
    // The largest size a ustar header can hold.
    const auto enorme = deplier_le_paquet(avec_gros(077777777777ULL));
    ASSERT_FALSE(enorme.has_value());
    EXPECT_EQ(enorme.error(), "archive trop grosse une fois depliee");
}

TEST(Paquet, UnFlotDEntreesVidesEstBorne)
{
    // Empty entries cost no data but still memory and time: 100,000 are allowed.
    std::string t = tar(entrees_minimales(), false);
    // A directory has no data block, so this one header can be repeated as it stands.
    const std::string repertoire = entete_ustar({"d/", "", '5'});
    for (int i = 0; i < 100'000; ++i) {
        t += repertoire;
    }
    // Two zero blocks close the tar, so the refusal comes from the number of entries and not from
    // a missing end. The directories reach 100,000 by themselves; the minimal entries push the
    // count past it.
    t.append(1024, '\0');
    const auto p = deplier_le_paquet(gzip(t));
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), "archive trop grosse une fois depliee");
}

// Digests computed with openssl, not with our code.
const std::string salut = "'sha256-+rCcPaLFuPXWONhxvcyRslYqLblaUI/QRE/ldaWmE3Q='";   // console.log("salut")
const std::string alert_1 = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"; // alert(1)
// The digest is that of the text with a bare line feed, whereas the file in the test below has CR
// LF: hashing must normalise line ends as an HTML parser does.
const std::string a_lf_b = "'sha256-fhj3NzEbLcOy8mndeDlrA1HxT7Zu+oefdoyyMYGIPHg='";  // a\nb

TEST(Paquet, LaFicheEstLueEtLesPagesPreparees)
{
    const std::string index = R"(<html><head><style>b{}</style><script>console.log("salut")</script></head></html>)";
    // Only the exact endings ".js", ".mjs" and ".html" get special treatment, so "c.JS" is not
    // hashed and "page.htm" is not rewritten. Two scripts have the same text to show that equal
    // hashes are not merged.
    auto p = deplier_le_paquet(paquet({
        {"paquet.json", R"({"logiciel_minimum":"0.1.0","version":"1.2.3-rc.1+build.7","autre":{"x":[1]}})"},
        {"index.html", index},
        {"app.js", R"(console.log("salut"))"},
        {"copie.js", R"(console.log("salut"))"},
        {"b.mjs", "alert(1)"},
        {"sous/crlf.js", "a\r\nb"},
        {"c.JS", "pas un script"},
        {"d.json", "{}"},
        {"page.htm", "<style>b{}</style>"},
        {"sous/vide.html", "<p>rien</p>"},
        {"sous/latin1.html", "caf\xE9"},
    }));
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->fiche_version, "1.2.3-rc.1+build.7");
    EXPECT_EQ(p->fiche_minimum.texte(), "0.1.0");
    EXPECT_EQ(p->obtenir("/paquet.json"), nullptr);
    // Eleven entries less the card.
    EXPECT_EQ(p->fichiers.size(), 10U);

    std::vector<std::string> scripts = {salut, salut, alert_1, a_lf_b};
    // The package keeps its hashes sorted, whatever the order of the entries, so the expected list
    // is sorted in the same way.
    std::ranges::sort(scripts);
    EXPECT_EQ(p->empreintes_des_scripts, scripts);
    // Each .html page has an entry even when it holds no inline script; "page.htm" has none.
    const std::map<std::string, std::vector<std::string>, std::less<>> pages = {
        {"/index.html", {salut}}, {"/sous/vide.html", {}}, {"/sous/latin1.html", {}}};
    EXPECT_EQ(p->empreintes_des_pages, pages);

    ASSERT_NE(p->obtenir("/index.html"), nullptr);
    // The style tag gains the nonce marker, to be replaced at each response. The inline script
    // stays untouched, since its hash is what allows it.
    EXPECT_EQ(*p->obtenir("/index.html"), R"(<html><head><style nonce="_QUILLMOOR_CSS_NONCE_">b{}</style>)"
                                          R"(<script>console.log("salut")</script></head></html>)");
    EXPECT_EQ(*p->obtenir("/page.htm"), "<style>b{}</style>");
    // 0xE9 alone is not valid UTF-8, so the page is stored with U+FFFD in its place.
    EXPECT_EQ(*p->obtenir("/sous/latin1.html"), "caf\xEF\xBF\xBD");
    EXPECT_EQ(*p->obtenir("/c.JS"), "pas un script");

    // What the page handler gets, through the content-source interface only.
    std::unique_ptr<SourceDeContenu> source = std::make_unique<PaquetDeplie>(std::move(*p));
    auto pour_index = scripts;
    // A page's own hashes come after those of the package and are not merged with them: salut now
    // appears three times, and the list as a whole is no longer sorted.
    pour_index.push_back(salut);
    EXPECT_EQ(source->empreintes_pour_la_page("/index.html"), pour_index);
    EXPECT_EQ(source->empreintes_pour_la_page("/sous/vide.html"), scripts);
    EXPECT_EQ(source->empreintes_pour_la_page("/d.json"), scripts);
    EXPECT_EQ(source->obtenir("/inconnue.html"), nullptr);
    EXPECT_EQ(*source->obtenir("/sous/crlf.js"), "a\r\nb"); // served as is, hashed normalised
    const auto tout = source->enumerer();
    EXPECT_EQ(tout.size(), 10U);
    EXPECT_TRUE(std::ranges::any_of(tout, [](const auto& f) { return f.first == "/b.mjs" && f.second == "alert(1)"; }));
}

} // namespace
} // namespace quillmoor::interface

namespace quillmoor::interface {
namespace {

// Hashes are made on another thread than the reading: the list must be the one a
// single pass gives, duplicates included.
TEST(Paquet, LesEmpreintesDeGrosScriptsSontCellesDUnSeulPassage)
{
    std::mt19937 generateur(7);
    std::vector<std::string> scripts;
    for (int i = 0; i < 9; ++i) {
        std::string s(700'000 + 1000 * i, ' ');
        for (char& c : s) {
            // Letters only: with no line end in the text, normalising cannot change what is
            // hashed.
            c = static_cast<char>('a' + generateur() % 26);
        }
        scripts.push_back(std::move(s));
    }
    // Ten files for nine different texts, so one hash must appear twice in the list.
    scripts.push_back(scripts[3]); // the same content twice
    std::vector<essais::EntreeTar> entrees = essais::entrees_minimales();
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        entrees.emplace_back(fmt::format("assets/s{}.js", i), scripts[i]);
    }
    // The helper needs its namespace here: a bare "paquet" would already name the variable being
    // declared.
    const auto paquet = deplier_le_paquet(essais::paquet(entrees));
    ASSERT_TRUE(paquet) << paquet.error();
    std::vector<std::string> attendues;
    for (const auto& s : scripts) {
        attendues.push_back(source_d_empreinte(s));
    }
    std::ranges::sort(attendues);
    EXPECT_EQ(paquet->empreintes_des_scripts, attendues);
}

// The archive is read on one thread while another hashes and rewrites; past the
// bytes allowed in flight between them the reader waits. Across that bound the
// result is the one a single pass gives (a path seen twice keeps its last entry,
// hashes included), and a fault late in the archive still ends it with an error.
TEST(Paquet, AuDelaDeCeQuiPeutAttendreEntreLesDeuxFilsLeResultatResteLeMeme)
{
    constexpr int nombre = 24; // 1 MiB each, more than the reader may hold ahead
    std::map<std::string, std::string> scripts;
    std::vector<essais::EntreeTar> entrees = essais::entrees_minimales({{"page.html", "<script>alert(1)</script>"}});
    for (int i = 0; i < nombre; ++i) {
        // The number on the first line makes each script different, so a hash attached to the
        // wrong file or lost on the way would show.
        std::string s = fmt::format("// {}\n", i);
        while (s.size() < (1U << 20U)) {
            s += fmt::format("console.log({});\n", s.size());
        }
        // The entry takes its copy before s is moved into the map of expected texts.
        entrees.emplace_back(fmt::format("assets/s{}.js", i), s);
        scripts[fmt::format("/assets/s{}.js", i)] = std::move(s);
    }
    // By now the first s3.js, 20 scripts back, may already have been passed on and hashed. Its
    // hash must still disappear, which leaves 24 hashes and not 25.
    entrees.emplace_back("assets/s3.js", "console.log(\"remplace\")");
    scripts["/assets/s3.js"] = "console.log(\"remplace\")";
    const auto archive = essais::paquet(entrees);

    const auto deplie = deplier_le_paquet(archive);
    ASSERT_TRUE(deplie) << deplie.error();
    std::vector<std::string> attendues;
    for (const auto& [cle, texte] : scripts) {
        EXPECT_EQ(*deplie->obtenir(cle), texte) << cle;
        attendues.push_back(source_d_empreinte(texte));
    }
    // The map runs in text order, "s10.js" before "s2.js", which has nothing to do with the order
    // of the hashes.
    std::ranges::sort(attendues);
    EXPECT_EQ(deplie->empreintes_des_scripts, attendues);
    const auto pour_la_page = deplie->empreintes_pour_la_page("/page.html");
    // One more than the package's scripts: the inline script of page.html.
    EXPECT_EQ(pour_la_page.size(), attendues.size() + 1);
    EXPECT_NE(std::ranges::find(pour_la_page, alert_1), pour_la_page.end());

    // Most of the scripts come before the cut, so the error arises once the other thread has been
    // given work; the outcome must be an error and not a partial package.
    const auto coupe = deplier_le_paquet(std::string_view(archive).substr(0, archive.size() * 9 / 10));
    EXPECT_FALSE(coupe);
}

} // namespace
} // namespace quillmoor::interface

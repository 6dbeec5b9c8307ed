/*
 * Checks how semantic versions are read, written back and ordered. Accepted texts are compared
 * field by field and then as text, refused ones by their whole error message. The ordering test
 * parses an ascending list through a small helper, compares neighbours, then shuffles and sorts
 * the lot. The order goes further than the semantic versioning rules, which ignore build metadata:
 * here the build breaks ties, so that two versions with different texts are never equal.
 */
#include "commun/version.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quillmoor::interface {
namespace {

TEST(Version, LitLesVersionsSemantiquesEtRendLeurTexteCanonique)
{
    // The first number of the third row is the largest that 64 bits hold. In "1.0.0--" the first
    // hyphen is the separator and the second is the identifier itself.
    const struct {
        std::string texte;
        std::uint64_t majeure, mineure, correctif;
        std::vector<std::string> pre, construction;
    } cas[] = {
        {"0.0.0", 0, 0, 0, {}, {}},
        {"1.2.3", 1, 2, 3, {}, {}},
        {"18446744073709551615.0.10", 18446744073709551615ULL, 0, 10, {}, {}},
        {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
        {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
        {"1.0.0-0a.-.x-y", 1, 0, 0, {"0a", "-", "x-y"}, {}}, // leading zero allowed when not numeric
        {"1.0.0--", 1, 0, 0, {"-"}, {}},
        {"1.0.0+001.sha-5114f85", 1, 0, 0, {}, {"001", "sha-5114f85"}}, // build keeps leading zeros
        {"1.0.0-rc.1+build.1-2", 1, 0, 0, {"rc", "1"}, {"build", "1-2"}},
        {"1.0.0-rc+b-c", 1, 0, 0, {"rc"}, {"b-c"}}, // "-" after "+" belongs to the build
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        const auto v = lire_la_version(c.texte);
        ASSERT_TRUE(v.has_value()) << v.error();
        EXPECT_EQ(v->majeure, c.majeure);
        EXPECT_EQ(v->mineure, c.mineure);
        EXPECT_EQ(v->correctif, c.correctif);
        EXPECT_EQ(v->pre_version, c.pre);
        EXPECT_EQ(v->construction, c.construction);
        // The grammar leaves one spelling per version, so the text must come back as it went in.
        // This catches a lost separator, or a build identifier such as "001" kept as a number.
        EXPECT_EQ(v->texte(), c.texte);
    }
}

TEST(Version, RefuseToutCeQuiSortDeLaGrammaire)
{
    // The reason depends on where the text is split. In "1.2.-3" the hyphen starts the
    // pre-release, so the third number is empty and not malformed. In "1.2.3+a+b" only the first
    // "+" separates; the second is a forbidden character of the build. The number too large is one
    // above the 64-bit maximum.
    const struct {
        std::string texte;
        std::string raison;
    } cas[] = {
        {"", "texte vide"},
        {"1", "trois nombres attendus"},
        {"1.2", "trois nombres attendus"},
        {"1.2.3.4", "trois nombres attendus"},
        {"v1.2.3", "caractere interdit dans un nombre"},
        {" 1.2.3", "caractere interdit dans un nombre"},
        {"1.2.3 ", "caractere interdit dans un nombre"},
        {"1.2.3-rc 1", "caractere interdit"},
        {"1..3", "nombre vide"},
        {"01.2.3", "zero en tete d'un nombre"},
        {"1.02.3", "zero en tete d'un nombre"},
        {"1.2.00", "zero en tete d'un nombre"},
        {"1.2.-3", "nombre vide"},
        {"18446744073709551616.0.0", "nombre trop grand"},
        {"1.2.3-01", "zero en tete d'un identifiant numerique"},
        {"1.2.3-", "identifiant vide"},
        {"1.2.3+", "identifiant vide"},
        {"1.2.3-a..b", "identifiant vide"},
        {"1.2.3+a.", "identifiant vide"},
        {"1.2.3-a_b", "caractere interdit"},
        {"1.2.3+\xC3\xA9", "caractere interdit"},
        {"1.2.3+a+b", "caractere interdit"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        const auto v = lire_la_version(c.texte);
        ASSERT_FALSE(v.has_value()) << v->texte();
        EXPECT_EQ(v.error(), "\"" + c.texte + "\" n'est pas une version semantique (" + c.raison + ")");
    }
}

TEST(Version, LeMessageNeCitePasPlusDeQuelquesOctetsNiDeTexteInvalide)
{
    // The invalid byte comes after ten thousand digits: the message must quote a shortened text
    // and still be valid UTF-8.
    const auto v = lire_la_version(std::string(10'000, '9') + "\xFF");
    ASSERT_FALSE(v.has_value());
    EXPECT_LT(v.error().size(), 200U);
    EXPECT_EQ(v.error().find('\xFF'), std::string::npos);
}

// GoogleTest's ASSERT macros need a function returning void, so a text that cannot be read is
// reported by EXPECT and replaced by a default version.
Version v(const std::string& texte)
{
    auto lue = lire_la_version(texte);
    EXPECT_TRUE(lue.has_value()) << texte;
    return lue.value_or(Version{});
}

TEST(Version, OrdreDesNombresPuisDesPreVersionsPuisDeLaConstruction)
{
    // Each version is strictly below the next one.
    const std::vector<std::string> ordre = {
        "0.9.99",
        "1.0.0-0",
        "1.0.0-2",
        "1.0.0-10", // numeric identifiers by value
        "1.0.0-99999999999999999999999",
        "1.0.0-100000000000000000000000", // beyond 64 bits still by value
        "1.0.0-Alpha",                    // numeric below alphanumeric; ASCII order (capitals first)
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0-rc.1+zzz", // build metadata never outweighs the pre-release above
        "1.0.0",          // no pre-release ranks above any pre-release
        "1.0.0+01",       // then the build as a tie-break: none lowest
        "1.0.0+1",        // same value, different text: ordered bytewise
        "1.0.0+9",
        "1.0.0+10",
        "1.0.0+a",
        "1.0.0+a.b",
        "1.0.1",
        "1.9.0",
        "1.10.0",
        "2.0.0",
        "10.0.0",
    };
    for (std::size_t i = 0; i + 1 < ordre.size(); ++i) {
        SCOPED_TRACE(ordre[i] + " < " + ordre[i + 1]);
        const auto a = v(ordre[i]);
        const auto b = v(ordre[i + 1]);
        EXPECT_TRUE(a < b);
        EXPECT_TRUE(b > a);
        // Inequality matters most for pairs such as "+01" and "+1", equal in value but not in
        // text.
        EXPECT_NE(a, b);
        // Parsing the same text twice must give equal versions.
        EXPECT_EQ(a <=> v(ordre[i]), std::strong_ordering::equal);
    }
    std::vector<Version> melangees;
    for (const auto& t : ordre) {
        melangees.push_back(v(t));
    }
    // Neighbours alone do not show that distant versions compare consistently; sorting the
    // shuffled list does. The fixed seed makes a failure repeatable. No two versions are equal, so
    // there is only one correct result, even though the sort is not stable.
    std::ranges::shuffle(melangees, std::mt19937(42));
    std::ranges::sort(melangees);
    std::vector<std::string> textes;
    for (const auto& m : melangees) {
        textes.push_back(m.texte());
    }
    EXPECT_EQ(textes, ordre);
}

} // namespace
} // namespace quillmoor::interface

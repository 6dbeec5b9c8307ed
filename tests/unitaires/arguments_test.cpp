#include "pont/arguments.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::pont {
namespace {

// Integers at and beyond the edges of int64: a page's "rid" or "timeoutMs" above
// INT64_MAX is an argument error, never a negative number.
TEST(Arguments, LesEntiersHorsDeInt64SontRefuses)
{
    const Json objet = Json::parse(R"({"max":9223372036854775807,"min":-9223372036854775808,)"
                                   R"("au_dela":9223372036854775808,"u64":18446744073709551615,"flottant":1.0})");
    const Arguments a("plugin:http|fetch", objet);
    EXPECT_EQ(a.entier("max"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(a.entier("min"), std::numeric_limits<std::int64_t>::min());
    for (const char* cle : {"au_dela", "u64", "flottant"}) {
        const auto e = a.entier(cle);
        ASSERT_FALSE(e.has_value()) << cle << " lu comme " << *e;
        EXPECT_TRUE(e.error().starts_with(
            fmt::format("invalid args `{}` for command `plugin:http|fetch`: invalid type: ", cle)))
            << e.error();
    }
    EXPECT_FALSE(a.entier_ou_nul("u64").has_value());
}

// Several arguments read in one go: each into its variable by type, and the
// first that fails is the one answer, naming its key; later ones are not read.
TEST(Arguments, LireRemplitDansLOrdreEtRepondLaPremiereErreur)
{
    const Json objet = Json::parse(R"({"titre":"Salut","actif":true,"rid":7,"corps":null})");
    const Arguments a("notifier", objet);
    std::string titre;
    bool actif = false;
    std::int64_t rid = 0;
    std::optional<std::string> corps = "avant";
    EXPECT_EQ(a.lire("titre", titre, "actif", actif, "rid", rid, "corps", corps), Resultat<void>{});
    EXPECT_EQ(titre, "Salut");
    EXPECT_TRUE(actif);
    EXPECT_EQ(rid, 7);
    EXPECT_EQ(corps, std::nullopt);

    std::string manquant;
    std::int64_t pas_un_entier = 0;
    std::string jamais_lu = "intact";
    EXPECT_EQ(a.lire("titre", titre, "absent", manquant, "titre", pas_un_entier, "x", jamais_lu),
              Resultat<void>(Echec(a.texte("absent").error())));
    EXPECT_EQ(jamais_lu, "intact");
}

} // namespace
} // namespace quillmoor::pont

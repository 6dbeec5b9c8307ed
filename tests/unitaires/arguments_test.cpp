#include "pont/arguments.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quillmoor {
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

} // namespace
} // namespace quillmoor

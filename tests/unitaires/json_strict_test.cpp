#include "commun/json_strict.hpp"
#include "commun/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor {
namespace {

std::string imbrication(std::size_t niveaux)
{
    return std::string(niveaux, '[') + std::string(niveaux, ']');
}

TEST(JsonStrict, LitLesDocumentsBienFormes)
{
    const struct {
        std::string texte;
        nlohmann::json attendu;
    } cas[] = {
        {R"({"a":{"b":[1,{"c":"d"}],"e":null},"f":[true,false,-2,1.5,18446744073709551615]})",
         {{"a", {{"b", {1, {{"c", "d"}}}}, {"e", nullptr}}}, {"f", {true, false, -2, 1.5, 18446744073709551615ULL}}}},
        {R"({"x":{"k":1},"y":{"k":2},"z":[{"k":3},{"k":4}]})", // the same key in different objects
         {{"x", {{"k", 1}}}, {"y", {{"k", 2}}}, {"z", {{{"k", 3}}, {{"k", 4}}}}}},
        {" \n\"\xC3\xA9t\xC3\xA9\" \t", "\xC3\xA9t\xC3\xA9"},
        {"[[],{},\"\"]", nlohmann::json::array({nlohmann::json::array(), nlohmann::json::object(), ""})},
        {imbrication(64), nlohmann::json::parse(imbrication(64))},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte.substr(0, 80));
        const auto lu = lire_le_json_strict(c.texte);
        ASSERT_TRUE(lu.has_value()) << lu.error();
        EXPECT_EQ(*lu, c.attendu);
    }
}

TEST(JsonStrict, RefuseCeQueLeLecteurOrdinaireLaisseraitPasser)
{
    const struct {
        std::string texte;
        std::string message; // part of the error text
    } cas[] = {
        {R"({"version":"1","version":"2"})", "cle en double : \"version\""},
        {R"({"a":[{"b":1},{"c":1,"c":2}]})", "cle en double : \"c\""},
        {R"({"a":{"b":{"b":1,"d":{},"d":{}}}})", "cle en double : \"d\""},
        {imbrication(65), "imbrication de plus de 64 niveaux"},
        {R"({"a":1} {"b":2})", "syntax error"},
        {R"({"a":1,})", "syntax error"},
        {"{\"a\":\"\xFF\"}", "syntax error"},
        {"{\"a\":1} // note", "syntax error"},
        {"", "syntax error"},
        {std::string("{\"a\":1}\0{\"a\":2}", 15), "octet nul dans le texte JSON"}, // nlohmann would stop at NUL
        {std::string("{\"a\":\"x\0y\"}", 11), "octet nul dans le texte JSON"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte.substr(0, 80));
        const auto lu = lire_le_json_strict(c.texte);
        ASSERT_FALSE(lu.has_value());
        EXPECT_NE(lu.error().find(c.message), std::string::npos) << lu.error();
        // Short, readable, and safe to put in a JSON answer or a diagnostic line.
        EXPECT_FALSE(lu.error().starts_with("[json.exception")) << lu.error();
        EXPECT_TRUE(est_de_l_utf8(lu.error()));
    }
}

TEST(JsonStrict, LaProfondeurEstReglable)
{
    EXPECT_TRUE(lire_le_json_strict(R"({"a":[1]})", 2).has_value());
    EXPECT_FALSE(lire_le_json_strict(R"({"a":[[1]]})", 2).has_value());
    // A very deep document stops at the bound instead of exhausting the stack later.
    EXPECT_FALSE(lire_le_json_strict(imbrication(1'000'000)).has_value());
}

} // namespace
} // namespace quillmoor

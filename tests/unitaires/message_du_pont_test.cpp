/*
 * Hands raw JSON texts to lire_le_message_du_pont and checks which alternative of its result comes
 * back: a call, arguments that are not a table, or a refusal with its reason. The token "j" and
 * the label "main" stay the same throughout, so the cases differ by their text alone.
 */
#include "pont/message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor::pont {
namespace {

TEST(MessageDuPont, SeulUnMessageBienFormeAvecLeJetonDevientUnAppel)
{
    const struct {
        std::string texte;
        std::string attendu; // "appel", "sans table" or the reason of the refusal
    } cas[] = {
        {R"({"jeton":"j","commande":"app:version"})", "appel"},
        {R"({"jeton":"j","commande":"app:version","args":{"a":1}})", "appel"},
        {R"({"jeton":"j","commande":"app:version","args":[1]})", "sans table"},
        {R"({"jeton":"j","commande":"app:version","args":null})", "sans table"},
        {R"({"jeton":"x","commande":"app:version"})", "jeton absent ou faux"},
        {R"({"jeton":"j ","commande":"app:version"})", "jeton absent ou faux"},
        {R"({"jeton":["j"],"commande":"app:version"})", "jeton absent ou faux"},
        {R"({"commande":"app:version"})", "jeton absent ou faux"},
        {R"({"jeton":"j"})", "commande absente"},
        {R"({"jeton":"j","commande":7})", "commande absente"},
        // A key given twice could be read two ways.
        {R"({"jeton":"x","jeton":"j","commande":"app:version"})", "message illisible"},
        {R"(["j","app:version"])", "message illisible"},
        {R"({"jeton":"j","commande":"app:version")", "message illisible"},
        {"", "message illisible"},
        {std::string(300, '[') + std::string(300, ']'), "message illisible"},
        {std::string(taille_maximale_d_un_message + 1, ' '), "message trop gros"},
    };
    for (const auto& c : cas) {
        // Cut short because the last row is taille_maximale_d_un_message + 1 spaces, which would
        // drown a failure report.
        SCOPED_TRACE(c.texte.substr(0, 80));
        const auto lu = lire_le_message_du_pont(c.texte, "j", "main");
        if (const auto* appel = std::get_if<Appel>(&lu)) {
            EXPECT_EQ(c.attendu, "appel");
            // The label is no part of the text: it comes from the caller and must reach the call
            // unchanged.
            EXPECT_EQ(appel->label, "main");
            EXPECT_EQ(appel->commande, "app:version");
            // The first row has no "args" at all, and its call must still carry an object, not
            // null.
            EXPECT_TRUE(appel->arguments.is_object());
        } else if (const auto* sans_table = std::get_if<ArgumentsQuiNeSontPasUneTable>(&lu)) {
            EXPECT_EQ(c.attendu, "sans table");
            EXPECT_EQ(sans_table->commande, "app:version");
        } else {
            // std::get throws if the result held yet another alternative, which also fails the
            // test.
            EXPECT_EQ(std::get<MessageRefuse>(lu).raison, c.attendu);
        }
    }
}

TEST(MessageDuPont, LesArgumentsArriventTelsQuels)
{
    // The keys come in the reverse of the usual order, and a nested null must survive: only "args"
    // itself has to be a table.
    const auto lu = lire_le_message_du_pont(
        R"({"args":{"url":"https://a","n":[1,{"b":null}]},"commande":"c","jeton":"j"})", "j", "main");
    ASSERT_TRUE(std::holds_alternative<Appel>(lu));
    EXPECT_EQ(std::get<Appel>(lu).arguments, Json::parse(R"({"url":"https://a","n":[1,{"b":null}]})"));
}

} // namespace
} // namespace quillmoor::pont

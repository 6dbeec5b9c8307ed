#include "commun/diagnostic.hpp"
#include "commun/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillmoor {
namespace {

std::string repeter(std::string_view motif, std::size_t fois)
{
    std::string texte;
    for (std::size_t i = 0; i < fois; ++i) {
        texte += motif;
    }
    return texte;
}

// Outside text that tries to add a line, recolour the terminal or hide what
// follows it comes out as one plain line.
TEST(Diagnostic, UnTexteDuDehorsResteUneLigneLisible)
{
    const struct {
        std::string texte;
        std::string attendu;
    } cas[] = {
        {"0.2.0 telechargee \xC3\xA9t\xC3\xA9", "[maj] 0.2.0 telechargee \xC3\xA9t\xC3\xA9\n"},
        {"manifeste : 503\n[maj] 9.9.9 installee", "[maj] manifeste : 503\\n[maj] 9.9.9 installee\n"},
        {"a\r\n\tb", "[maj] a\\r\\n\\tb\n"},
        {"\x1b[31mrouge\x1b[0m", "[maj] \\x1b[31mrouge\\x1b[0m\n"},
        {std::string("nul\0bip\a efface\x7f", 16), "[maj] nul\\x00bip\\x07 efface\\x7f\n"},
        // C1: NEL is a line break for some readers, CSI starts a command.
        {"\xC2\x85suite \xC2\x9B"
         "2J",
         "[maj] \\u0085suite \\u009b2J\n"},
        // Unicode line separators and a right-to-left override.
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c \xE2\x80\xAE"
         "fdp.exe",
         "[maj] a\\u2028b\\u2029c \\u202efdp.exe\n"},
        // Invalid UTF-8: one U+FFFD per maximal invalid sequence.
        {"\xFF x \xC0\xAF y \xE2\x80", "[maj] \xEF\xBF\xBD x \xEF\xBF\xBD\xEF\xBF\xBD y \xEF\xBF\xBD\n"},
        {"", "[maj] \n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.attendu);
        EXPECT_EQ(ligne_de_diagnostic("maj", c.texte), c.attendu);
    }
    EXPECT_EQ(ligne_de_diagnostic("m\naj", "x"), "[m\\naj] x\n");
}

TEST(Diagnostic, UnTexteTropLongEstCoupeEntreDeuxCaracteres)
{
    constexpr std::size_t limite = longueur_maximale_d_un_diagnostic;
    const std::string coupe = "\xE2\x80\xA6 [coupe]";
    const std::string a(limite, 'a');
    const struct {
        std::string nom;
        std::string texte;
        std::string attendu; // after "[presence] "
    } cas[] = {
        {"exactly the limit", a, a},
        {"one byte more", a + "b", a + coupe},
        {"a two-byte character across the limit", a.substr(1) + "\xC3\xA9", a.substr(1) + coupe},
        {"a four-byte character across the limit", a.substr(2) + "\xF0\x9F\x98\x80", a.substr(2) + coupe},
        {"an escape across the limit", a.substr(3) + "\x1b[0m", a.substr(3) + coupe},
        {"an escape that just fits", a.substr(2) + "\n", a.substr(2) + "\\n"},
        {"megabytes of line breaks", std::string(8 * 1024 * 1024, '\n'), repeter("\\n", limite / 2) + coupe},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string ligne = ligne_de_diagnostic("presence", c.texte);
        // Checked first so that an uncut text fails plainly, not as a huge diff.
        ASSERT_LE(ligne.size(), std::string("[presence] ").size() + limite + coupe.size() + 1);
        EXPECT_EQ(ligne, "[presence] " + c.attendu + "\n");
        EXPECT_TRUE(est_de_l_utf8(ligne));
        EXPECT_EQ(std::ranges::count(ligne, '\n'), 1);
    }
}

TEST(Diagnostic, EcritLaLigneSurLaSortieDErreur)
{
    ::testing::internal::CaptureStderr();
    diagnostic("interface", "faux\n[interface] 6.6.6 telechargee\x1b[2K");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[interface] faux\\n[interface] 6.6.6 telechargee\\x1b[2K\n");
}

} // namespace
} // namespace quillmoor

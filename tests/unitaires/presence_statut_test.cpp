/*
 * Checks the status that a page sends through the `statut_discord` command, from a single line of
 * text up to the stored record. The first test calls normaliser_la_ligne directly; the others send
 * JSON arguments through the bridge bench, then read back the Statut held in `etats`. The fixture
 * registers that Statut in its constructor, before a test body can send a command. A valid call
 * replaces the whole record, while a refused one returns an error and leaves the record as it was.
 */
#include "coquille/pont.hpp"
#include "memoire/banc_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "presence/lignes.hpp"
#include "presence/statut.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillmoor {
namespace {

using namespace quillmoor::presence;
using namespace quillmoor::coquille;

// Counts copies of the motif, not characters or units: 64 copies of the emoji below make 256 bytes
// but 128 UTF-16 units.
std::string repeter(std::string_view motif, std::size_t fois)
{
    std::string t;
    for (std::size_t i = 0; i < fois; ++i) {
        t += motif;
    }
    return t;
}

TEST(NormaliserLaLigne, CoupeSurDesCaracteresEntiersEnUnitesUtf16)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600: two UTF-16 units, four bytes
    const std::string e_aigu = "\xC3\xA9";        // one unit, two bytes
    struct Cas {
        const char* nom;
        std::optional<std::string> entree;
        std::optional<std::string> attendu;
    };
    // Blanks are trimmed at both ends, a rest shorter than 2 units becomes absent, and a rest
    // longer than 128 is cut between whole characters. With 127 letters and an emoji the total is
    // 129 units, so the emoji goes entirely and 127 remain. With 10 blanks before 130 letters,
    // cutting before trimming would leave 118 letters instead of 128.
    const Cas cas[] = {
        {"null reste absente", std::nullopt, std::nullopt},
        {"vide", "", std::nullopt},
        {"un caractere apres rognage", " x ", std::nullopt},
        {"deux caracteres suffisent", "xy", "xy"},
        {"blancs Unicode des deux cotes", "\xC2\xA0\xE3\x80\x80 Bot Alpha\t\xE2\x80\x83\n", "Bot Alpha"},
        {"blancs interieurs gardes", " a  b ", "a  b"},
        {"200 lettres gardent les 128 premieres", repeter("a", 200), repeter("a", 128)},
        {"128 unites de deux octets", repeter(e_aigu, 130), repeter(e_aigu, 128)},
        {"64 emoji tiennent en 128 unites", repeter(emoji, 64), repeter(emoji, 64)},
        {"65 emoji coupes a 64", repeter(emoji, 65), repeter(emoji, 64)},
        {"un emoji ne se coupe pas en deux", repeter("a", 127) + emoji, repeter("a", 127)},
        {"un seul emoji fait deux unites", emoji, emoji},
        {"rognage avant la coupe", repeter(" ", 10) + repeter("b", 130), repeter("b", 128)},
        {"octets invalides remplaces", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Both sides are optionals, so an empty string returned in place of an absent line would
        // fail.
        EXPECT_EQ(normaliser_la_ligne(c.entree), c.attendu);
    }
}

class StatutDiscordTest : public ::testing::Test, protected memoire::BancDuPont {
protected:
    StatutDiscordTest() { etats.enregistrer<Statut>(); }

    Resultat<Json> appeler(Json args) { return BancDuPont::appeler("statut_discord", std::move(args)); }

    // Returns a copy built while the lock is still held, so a test compares a consistent snapshot
    // and keeps no reference into the shared record.
    StatutDeLaPage stocke()
    {
        auto& s = etats.obtenir<Statut>();
        std::scoped_lock v(s.verrou);
        return s.donnees;
    }
};

TEST_F(StatutDiscordTest, RemplaceLesQuatreChampsNormalises)
{
    // Json::array is spelled out at both levels because nlohmann turns a braced list of pairs that
    // each start with a string into an object.
    const Json boutons =
        Json::array({Json::array({"Telecharger", "https://brenvik.fr/telecharger"}),
                     Json::array({"Discord", "https://discord.com/invite/quillmoor"}), Json::array({"  ", " x "})});
    EXPECT_EQ(appeler({{"actif", true}, {"details", "  Tableau de bord  "}, {"etat", " x "}, {"boutons", boutons}}),
              Json(nullptr));
    EXPECT_EQ(stocke(), (StatutDeLaPage{
                            .actif = true,
                            .details = "Tableau de bord",
                            .etat = std::nullopt,
                            // Buttons are kept as the page gave them; the activity takes two.
                            .boutons = {{"Telecharger", "https://brenvik.fr/telecharger"},
                                        {"Discord", "https://discord.com/invite/quillmoor"},
                                        {"  ", " x "}},
                        }));

    // Everything is replaced: null lines and no buttons clear what was there.
    EXPECT_EQ(appeler({{"actif", false}, {"details", nullptr}, {"etat", nullptr}, {"boutons", Json::array()}}),
              Json(nullptr));
    EXPECT_EQ(stocke(), StatutDeLaPage{});
    // Missing lines count as null.
    EXPECT_EQ(appeler({{"actif", true}, {"boutons", Json::array()}}), Json(nullptr));
    // Only actif is named: the lines left out of the call must equal the default, absent, and not
    // keep an earlier value.
    EXPECT_EQ(stocke(), StatutDeLaPage{.actif = true});
}

TEST_F(StatutDiscordTest, UnArgumentInvalideNeChangeRien)
{
    // The starting record differs from the default, so clearing it or writing half of it would
    // show. For example, the row with actif false and details 3 would leave actif changed if
    // fields were stored as they were read.
    ASSERT_EQ(appeler({{"actif", true}, {"details", "Bots"}, {"boutons", Json::array()}}), Json(nullptr));
    const StatutDeLaPage avant = stocke();
    struct Cas {
        Json args;
        const char* erreur;
    };
    // Each row has a single faulty argument, and the message must name that key. A missing key and
    // a wrong type share the same prefix and differ after the colon.
    const Cas cas[] = {
        {{{"details", "x"}, {"boutons", Json::array()}},
         "invalid args `actif` for command `statut_discord`: command statut_discord missing required key actif"},
        {{{"actif", "oui"}, {"boutons", Json::array()}},
         "invalid args `actif` for command `statut_discord`: invalid type: string \"oui\", expected a boolean"},
        {{{"actif", false}, {"details", 3}, {"boutons", Json::array()}},
         "invalid args `details` for command `statut_discord`: invalid type: integer `3`, expected a string or null"},
        {{{"actif", false}, {"etat", true}, {"boutons", Json::array()}},
         "invalid args `etat` for command `statut_discord`: invalid type: boolean `true`, expected a string or null"},
        {{{"actif", false}},
         "invalid args `boutons` for command `statut_discord`: command statut_discord missing required key boutons"},
        {{{"actif", false}, {"boutons", Json::array({Json::array({"seul"})})}},
         "invalid args `boutons` for command `statut_discord`: invalid length 1, expected a tuple of size 2"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(appeler(c.args), Resultat<Json>(Echec(c.erreur)));
        EXPECT_EQ(stocke(), avant);
    }
}

} // namespace
} // namespace quillmoor

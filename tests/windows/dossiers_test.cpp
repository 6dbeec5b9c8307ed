// The roaming and local folders from the variables Windows sets for each session.
#include "commun/dossiers.hpp"
#include "memoire/environnement.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillmoor {
namespace {

using Dossier = Resultat<std::filesystem::path> (*)(std::string_view);

TEST(DossiersWindows, DepuisLesVariablesDeLaSession)
{
    struct Cas {
        const char* variable;
        Dossier dossier;
        std::optional<std::string> valeur; // nothing: unset
        Resultat<std::filesystem::path> attendu;
    };
    const Cas cas[] = {
        {"APPDATA", dossier_itinerant, "C:\\Users\\a\\AppData\\Roaming",
         std::filesystem::path("C:\\Users\\a\\AppData\\Roaming\\fr.brenvik.dashboard")},
        {"LOCALAPPDATA", dossier_local, "C:\\Users\\a\\AppData\\Local",
         std::filesystem::path("C:\\Users\\a\\AppData\\Local\\fr.brenvik.dashboard")},
        // The settings have no folder without a usable APPDATA.
        {"APPDATA", dossier_itinerant, "AppData\\Roaming", Echec("APPDATA indéfini")},
        {"APPDATA", dossier_itinerant, std::nullopt, Echec("APPDATA indéfini")},
    };
    for (const auto& c : cas) {
        memoire::Environnement env;
        if (c.valeur) {
            env.fixer(c.variable, *c.valeur);
        } else {
            env.retirer(c.variable);
        }
        // The Linux variables play no part here.
        env.fixer("XDG_CONFIG_HOME", "C:\\xdg");
        env.fixer("HOME", "C:\\home");
        EXPECT_EQ(c.dossier("fr.brenvik.dashboard"), c.attendu) << c.variable << " " << c.valeur.value_or("(absent)");
    }
}

// The local folder without a usable LOCALAPPDATA (unset, relative, or rooted
// without its drive: where it lands would depend on where the program was
// started): the system's own known folder.
TEST(DossiersWindows, SansVariableUtilisableLeDossierConnuDuSysteme)
{
    struct Cas {
        const char* variable;
        Dossier dossier;
        std::optional<std::string> valeur; // nothing: unset
    };
    const Cas cas[] = {
        {"LOCALAPPDATA", dossier_local, "\\Users\\a\\AppData\\Local"},
        {"LOCALAPPDATA", dossier_local, "AppData\\Local"},
        {"LOCALAPPDATA", dossier_local, std::nullopt},
        {"LOCALAPPDATA", dossier_d_etat, std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(fmt::format("{} {}", c.variable, c.valeur.value_or("(absent)")));
        memoire::Environnement env;
        if (c.valeur) {
            env.fixer(c.variable, *c.valeur);
        } else {
            env.retirer(c.variable);
        }
        const auto dossier = c.dossier("fr.brenvik.dashboard");
        ASSERT_TRUE(dossier) << dossier.error();
        EXPECT_TRUE(dossier->is_absolute()) << dossier->string();
        EXPECT_EQ(dossier->filename(), "fr.brenvik.dashboard");
        if (c.valeur) {
            EXPECT_NE(dossier->parent_path(), std::filesystem::path(*c.valeur));
        }
    }
}

// The system's own roaming folder, whatever APPDATA holds: the window
// placement is kept there even when the variable is relative or points elsewhere.
TEST(DossiersWindows, LeDossierItinerantDuSystemeIgnoreAppdata)
{
    memoire::Environnement env;
    env.retirer("APPDATA");
    const auto systeme = dossier_itinerant_du_systeme("fr.brenvik.dashboard");
    ASSERT_TRUE(systeme) << systeme.error();
    EXPECT_TRUE(systeme->is_absolute()) << systeme->string();
    EXPECT_EQ(systeme->filename(), "fr.brenvik.dashboard");
    for (const char* valeur : {"AppData\\Roaming", "C:\\ailleurs"}) {
        SCOPED_TRACE(valeur);
        env.fixer("APPDATA", valeur);
        EXPECT_EQ(dossier_itinerant_du_systeme("fr.brenvik.dashboard"), systeme);
    }
}

} // namespace
} // namespace quillmoor

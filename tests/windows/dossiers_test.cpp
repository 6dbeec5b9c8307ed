// The roaming and local folders from the variables Windows sets for each session.
#include "commun/dossiers.hpp"
#include "memoire/environnement.hpp"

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
        // Relative, or rooted without its drive: where it lands would depend on
        // where the program was started.
        {"APPDATA", dossier_itinerant, "AppData\\Roaming", Echec("APPDATA indéfini")},
        {"LOCALAPPDATA", dossier_local, "\\Users\\a\\AppData\\Local", Echec("LOCALAPPDATA indéfini")},
        {"APPDATA", dossier_itinerant, std::nullopt, Echec("APPDATA indéfini")},
        {"LOCALAPPDATA", dossier_local, std::nullopt, Echec("LOCALAPPDATA indéfini")},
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

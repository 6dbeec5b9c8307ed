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

} // namespace
} // namespace quillmoor

// The roaming and local folders from the variables Windows sets for each
// session, and the system's own known folders.
#include "commun/dossiers.hpp"
#include "contrats/dossiers.hpp"
#include "memoire/environnement.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor {
namespace {

class BancWindows final : public contrats::BancDossiers {
public:
    const char* variable_locale() const override { return "LOCALAPPDATA"; }
    const char* variable_d_etat() const override { return "LOCALAPPDATA"; }
    // Relative, or rooted without its drive.
    std::vector<std::string> valeurs_inutilisables() const override
    {
        return {"AppData\\Roaming", "\\Users\\a\\AppData\\Local", ""};
    }
    std::vector<std::pair<const char*, std::string>> variables_etrangeres() const override
    {
        return {{"XDG_CONFIG_HOME", "C:\\xdg\\config"},
                {"XDG_DATA_HOME", "C:\\xdg\\donnees"},
                {"XDG_STATE_HOME", "C:\\xdg\\etat"},
                {"HOME", "C:\\home"}};
    }
};

using contrats::ContratDossiers;
INSTANTIATE_TEST_SUITE_P(Windows, ContratDossiers,
                         ::testing::Values(contrats::DosDossiers{"windows",
                                                                 [] { return std::make_unique<BancWindows>(); }}),
                         contrats::nom_du_dos_dossiers);

// The settings follow APPDATA alone: unset, they have no folder, whatever the
// Linux variables say.
TEST(DossiersWindows, SansAppdataLesReglagesNOntPasDeDossier)
{
    memoire::Environnement env;
    env.retirer("APPDATA");
    env.fixer("XDG_CONFIG_HOME", "C:\\xdg");
    env.fixer("HOME", "C:\\home");
    EXPECT_EQ(dossier_itinerant("fr.brenvik.dashboard"), Resultat<std::filesystem::path>(Echec("APPDATA indéfini")));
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

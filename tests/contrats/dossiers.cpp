// The user's folders: each from the variable the session sets when it names an
// absolute folder, the identifier last, nothing created; a relative one is
// never taken.
#include "contrats/dossiers.hpp"

#include "commun/dossiers.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::contrats {
namespace {

namespace fs = std::filesystem;
using Dossier = Resultat<fs::path> (*)(std::string_view);

// Runs tables pairing a variable with the function that reads it, changing the variables through
// the fixture's environment and checking the paths returned. One case sets absolute folders and
// expects them back; the other sets unusable values or removes the variable, and expects a folder
// that owes nothing to them. The fixture has already set the other systems' variables, so a path
// taken from one of those can be recognised.
constexpr std::string_view identifiant = "fr.brenvik.dashboard";

TEST_P(ContratDossiers, ChaqueDossierDepuisSaVariableAbsolueSansRienCreer)
{
    struct Cas {
        const char* variable;
        Dossier dossier;
    };
    const Cas cas[] = {
        {"APPDATA", dossier_itinerant},
        {banc().variable_locale(), dossier_local},
        {banc().variable_d_etat(), dossier_d_etat},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.variable);
        // Each variable gets a root of its own name that does not exist yet: APPDATA must give
        // <temporary>/APPDATA/fr.brenvik.dashboard, and the root must still be absent afterwards.
        const fs::path racine = temporaire / c.variable;
        env.fixer(c.variable, racine.string());
        EXPECT_EQ(c.dossier(identifiant), Resultat<fs::path>(racine / identifiant));
        EXPECT_FALSE(fs::exists(racine));
    }
}

// Unusable or unset, the settings have no folder, and the system's own folders
// are taken for the rest.
TEST_P(ContratDossiers, UneVariableInutilisableNEstJamaisPrise)
{
    struct Cas {
        const char* variable;
        Dossier dossier;
    };
    const Cas du_systeme[] = {
        {"APPDATA", dossier_itinerant_du_systeme},
        {banc().variable_locale(), dossier_local},
        {banc().variable_d_etat(), dossier_d_etat},
    };
    for (const auto& valeur : banc().valeurs_inutilisables()) {
        SCOPED_TRACE(valeur);
        env.fixer("APPDATA", valeur);
        EXPECT_EQ(dossier_itinerant(identifiant), Resultat<fs::path>(Echec("APPDATA indéfini")));
        for (const std::optional<std::string>& donnee :
             {std::optional<std::string>(valeur), std::optional<std::string>()}) {
            for (const auto& c : du_systeme) {
                SCOPED_TRACE(fmt::format("{} {}", c.variable, donnee.value_or("(absent)")));
                if (donnee) {
                    env.fixer(c.variable, *donnee);
                } else {
                    env.retirer(c.variable);
                }
                const auto dossier = c.dossier(identifiant);
                ASSERT_TRUE(dossier) << dossier.error();
                EXPECT_TRUE(dossier->is_absolute()) << dossier->string();
                EXPECT_EQ(dossier->filename(), identifiant);
                EXPECT_NE(dossier->parent_path(), fs::path(valeur));
                for (const auto& [nom, etrangere] : banc().variables_etrangeres()) {
                    EXPECT_FALSE(dossier->string().starts_with(etrangere)) << nom;
                }
            }
        }
    }
}

} // namespace
} // namespace quillmoor::contrats

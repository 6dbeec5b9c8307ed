// The user's folders from the XDG variables and the home folder.
#include "commun/dossiers.hpp"
#include "contrats/dossiers.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;

// Gives the shared folder contract what is particular to XDG: the variable names, the values to
// ignore and a variable from elsewhere.
class BancXdg final : public contrats::BancDossiers {
public:
    const char* variable_locale() const override { return "XDG_DATA_HOME"; }
    const char* variable_d_etat() const override { return "XDG_STATE_HOME"; }
    // A relative path and an empty string both count as unset, so the home folder is used instead.
    std::vector<std::string> valeurs_inutilisables() const override { return {"relatif/dossier", "./ici", ""}; }
    std::vector<std::pair<const char*, std::string>> variables_etrangeres() const override
    {
        // The value is absolute and would be usable, which makes it visible if the Linux code ever
        // read this Windows variable.
        return {{"LOCALAPPDATA", "/ailleurs/windows/local"}};
    }
};

using contrats::ContratDossiers;
INSTANTIATE_TEST_SUITE_P(Xdg, ContratDossiers,
                         ::testing::Values(contrats::DosDossiers{"xdg", [] { return std::make_unique<BancXdg>(); }}),
                         contrats::nom_du_dos_dossiers);

using Dossier = Resultat<fs::path> (*)(std::string_view);

// Without APPDATA, the XDG folder of each kind, then its place under the home
// folder; with neither, no folder at all. APPDATA, when absolute, places the
// system's roaming folder too (tests point it at their own).
TEST(DossiersXdg, LesVariablesPuisLeDossierPersonnel)
{
    // One call under one environment. The expected value holds either a path or a failure, so one
    // comparison covers both.
    struct Cas {
        const char* nom;
        std::vector<std::pair<const char*, const char*>> variables; // the others unset
        Dossier dossier;
        Resultat<fs::path> attendu;
    };
    // A one-letter value such as c or h is a relative path and must be skipped. In "itinerant
    // maison", XDG_CONFIG_HOME is c and HOME is /h, which gives /h/.config/id; in "systeme sans
    // rien", a HOME of h is reported as undefined.
    const Cas cas[] = {
        {"itinerant xdg", {{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, dossier_itinerant, fs::path("/c/id")},
        {"itinerant maison", {{"XDG_CONFIG_HOME", "c"}, {"HOME", "/h"}}, dossier_itinerant, fs::path("/h/.config/id")},
        {"itinerant sans rien", {{"XDG_CONFIG_HOME", "c"}}, dossier_itinerant, Echec("APPDATA indéfini")},
        {"systeme appdata",
         {{"APPDATA", "/a"}, {"XDG_CONFIG_HOME", "/c"}},
         dossier_itinerant_du_systeme,
         fs::path("/a/id")},
        {"systeme xdg", {{"APPDATA", "a"}, {"XDG_CONFIG_HOME", "/c"}}, dossier_itinerant_du_systeme, fs::path("/c/id")},
        {"systeme maison", {{"HOME", "/h"}}, dossier_itinerant_du_systeme, fs::path("/h/.config/id")},
        {"systeme sans rien",
         {{"HOME", "h"}},
         dossier_itinerant_du_systeme,
         Echec("dossier itinerant introuvable : HOME indéfini")},
        {"local maison", {{"XDG_DATA_HOME", "d"}, {"HOME", "/h"}}, dossier_local, fs::path("/h/.local/share/id")},
        {"local sans rien", {}, dossier_local, Echec("dossier local introuvable : HOME indéfini")},
        {"etat maison", {{"XDG_STATE_HOME", "e"}, {"HOME", "/h"}}, dossier_d_etat, fs::path("/h/.local/state/id")},
        {"etat sans rien",
         {{"XDG_STATE_HOME", ""}},
         dossier_d_etat,
         Echec("dossier d'etat introuvable : HOME indéfini")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::Environnement env;
        // All five are removed first, so that neither the machine's own settings nor the previous
        // case can decide the result.
        for (const char* nom : {"APPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "HOME"}) {
            env.retirer(nom);
        }
        for (const auto& [nom, valeur] : c.variables) {
            env.fixer(nom, valeur);
        }
        // The identifier becomes the last component of the path, after the folder the variables
        // chose.
        EXPECT_EQ(c.dossier("id"), c.attendu);
    }
}

} // namespace
} // namespace quillmoor

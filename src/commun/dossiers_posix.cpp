/*
 * Finds the user's folders from environment variables, trying the specific variable first and then
 * a fixed path under HOME. Values that are unset, empty or relative count as absent, except that
 * APPDATA, once set, is binding for `dossier_itinerant`. The identifier is joined last and must be
 * relative, because joining an absolute path would replace the folder found.
 */
#include "commun/dossiers.hpp"

#include <cstdlib>
#include <optional>

namespace quillmoor {
namespace {

// An environment variable that names an absolute folder, or nothing.
std::optional<std::filesystem::path> variable_absolue(const char* nom)
{
    const char* valeur = std::getenv(nom);
    if (valeur == nullptr || *valeur == '\0') {
        return std::nullopt;
    }
    std::filesystem::path chemin(valeur);
    // A value such as "~/config" is relative here too: no shell expands the tilde.
    if (!chemin.is_absolute()) {
        return std::nullopt;
    }
    return chemin;
}

} // namespace

Resultat<std::filesystem::path> dossier_itinerant(std::string_view identifiant)
{
    const char* appdata = std::getenv("APPDATA");
    // Tests only that the variable exists: APPDATA set to "" or "donnees" ends in the failure
    // below, even when HOME could have served.
    if (appdata != nullptr) {
        // Set but unusable: a relative folder would depend on where the program was started.
        auto chemin = variable_absolue("APPDATA");
        if (!chemin) {
            return Echec("APPDATA indéfini");
        }
        return *chemin / identifiant;
    }
    if (auto config = variable_absolue("XDG_CONFIG_HOME")) {
        return *config / identifiant;
    }
    if (auto maison = variable_absolue("HOME")) {
        return *maison / ".config" / identifiant;
    }
    return Echec("APPDATA indéfini");
}

Resultat<std::filesystem::path> dossier_itinerant_du_systeme(std::string_view identifiant)
{
    // A relative APPDATA names no folder of the system's: the system's own is taken.
    if (auto appdata = variable_absolue("APPDATA")) {
        return *appdata / identifiant;
    }
    if (auto config = variable_absolue("XDG_CONFIG_HOME")) {
        return *config / identifiant;
    }
    // Last resort: with HOME=/home/u and the identifier "app", the result is /home/u/.config/app.
    if (auto maison = variable_absolue("HOME")) {
        return *maison / ".config" / identifiant;
    }
    // Reached only when all three variables are unusable, hence a message that names HOME, the
    // last one tried.
    return Echec("dossier itinerant introuvable : HOME indéfini");
}

Resultat<std::filesystem::path> dossier_local(std::string_view identifiant)
{
    if (auto donnees = variable_absolue("XDG_DATA_HOME")) {
        return *donnees / identifiant;
    }
    if (auto maison = variable_absolue("HOME")) {
        return *maison / ".local" / "share" / identifiant;
    }
    return Echec("dossier local introuvable : HOME indéfini");
}

// Same search as `dossier_local`, with its own variable and default, so state and data can be
// moved separately.
Resultat<std::filesystem::path> dossier_d_etat(std::string_view identifiant)
{
    if (auto etat = variable_absolue("XDG_STATE_HOME")) {
        return *etat / identifiant;
    }
    if (auto maison = variable_absolue("HOME")) {
        return *maison / ".local" / "state" / identifiant;
    }
    return Echec("dossier d'etat introuvable : HOME indéfini");
}

} // namespace quillmoor

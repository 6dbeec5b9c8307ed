#include "commun/dossiers.hpp"

#include <fmt/format.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace quillmoor {
namespace {

// The folder an environment variable names, when it is set and absolute (with its
// drive); a relative one would depend on where the program was started.
Resultat<std::filesystem::path> variable_absolue(const char* nom, std::string_view identifiant)
{
    const char* valeur = std::getenv(nom);
    if (valeur == nullptr || *valeur == '\0') {
        return Echec(std::string(nom) + " indéfini");
    }
    std::filesystem::path chemin(valeur);
    if (!chemin.is_absolute()) {
        return Echec(std::string(nom) + " indéfini");
    }
    return chemin / identifiant;
}

// The system's own known folder of that kind.
Resultat<std::filesystem::path> dossier_connu(REFKNOWNFOLDERID dossier, std::string_view identifiant,
                                              std::string_view quoi)
{
    PWSTR brut = nullptr;
    const HRESULT h = ::SHGetKnownFolderPath(dossier, KF_FLAG_DEFAULT, nullptr, &brut);
    const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> chemin(brut, &::CoTaskMemFree);
    if (FAILED(h) || !chemin) {
        return Echec(fmt::format("dossier {} introuvable : erreur 0x{:08x}", quoi, static_cast<unsigned long>(h)));
    }
    return std::filesystem::path(chemin.get()) / identifiant;
}

// The variable the session sets (tests point it elsewhere), or else the known folder.
Resultat<std::filesystem::path> variable_ou_dossier_connu(const char* nom, REFKNOWNFOLDERID dossier,
                                                          std::string_view identifiant, std::string_view quoi)
{
    if (auto chemin = variable_absolue(nom, identifiant)) {
        return chemin;
    }
    return dossier_connu(dossier, identifiant, quoi);
}

} // namespace

// Windows keeps what follows the user from machine to machine in the roaming
// folder, and what belongs to this machine (downloaded pages) in the local one.
// The user's settings follow APPDATA alone: unset or relative, they have no folder.
Resultat<std::filesystem::path> dossier_itinerant(std::string_view identifiant)
{
    return variable_absolue("APPDATA", identifiant);
}

Resultat<std::filesystem::path> dossier_itinerant_du_systeme(std::string_view identifiant)
{
    return dossier_connu(FOLDERID_RoamingAppData, identifiant, "itinerant");
}

Resultat<std::filesystem::path> dossier_local(std::string_view identifiant)
{
    return variable_ou_dossier_connu("LOCALAPPDATA", FOLDERID_LocalAppData, identifiant, "local");
}

Resultat<std::filesystem::path> dossier_d_etat(std::string_view identifiant)
{
    return dossier_local(identifiant);
}

} // namespace quillmoor

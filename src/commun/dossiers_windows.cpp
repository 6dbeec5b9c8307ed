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

} // namespace

// Windows keeps what follows the user from machine to machine in the roaming
// folder, and what belongs to this machine (downloaded pages) in the local one.
Resultat<std::filesystem::path> dossier_itinerant(std::string_view identifiant)
{
    return variable_absolue("APPDATA", identifiant);
}

Resultat<std::filesystem::path> dossier_itinerant_du_systeme(std::string_view identifiant)
{
    PWSTR brut = nullptr;
    const HRESULT h = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &brut);
    const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> chemin(brut, &::CoTaskMemFree);
    if (FAILED(h) || !chemin) {
        return Echec(fmt::format("dossier itinerant introuvable : erreur 0x{:08x}", static_cast<unsigned long>(h)));
    }
    return std::filesystem::path(chemin.get()) / identifiant;
}

Resultat<std::filesystem::path> dossier_local(std::string_view identifiant)
{
    return variable_absolue("LOCALAPPDATA", identifiant);
}

Resultat<std::filesystem::path> dossier_d_etat(std::string_view identifiant)
{
    return variable_absolue("LOCALAPPDATA", identifiant);
}

} // namespace quillmoor

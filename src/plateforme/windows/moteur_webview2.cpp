/*
 * Finds the WebView2 runtime by way of its loader DLL and words the message shown when either is
 * missing. `trouver_le_moteur` loads the DLL, looks up two of its functions and asks for the
 * installed version; the step that fails decides which piece is reported absent, and
 * `message_du_moteur_absent` turns that into advice for the user.
 */
#include "plateforme/windows/moteur_webview2.hpp"

#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme {
namespace {

using VersionDisponible = HRESULT(STDAPICALLTYPE*)(PCWSTR dossier_du_navigateur, LPWSTR* version);

// A Win32 error wrapped in an HRESULT is looked up by its bare code: 0x80070002 gives the text of
// error 2, with the full value kept in the parentheses.
std::string texte_du_hresult(HRESULT h)
{
    return fmt::format("{} (0x{:08X})",
                       texte_de_l_erreur(HRESULT_FACILITY(h) == FACILITY_WIN32
                                             ? static_cast<unsigned long>(HRESULT_CODE(h))
                                             : static_cast<unsigned long>(h)),
                       static_cast<unsigned long>(h));
}

} // namespace

std::expected<MoteurWebView2, MoteurAbsent> trouver_le_moteur(const std::filesystem::path& dossier)
{
    const std::filesystem::path chemin = dossier / nom_du_chargeur;
    // The flag makes Windows look for the DLL's own dependencies beside it; it needs `dossier` to
    // be an absolute path.
    Module chargeur(::LoadLibraryExW(chemin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!chargeur) {
        return std::unexpected(MoteurAbsent{PieceManquante::chargeur, texte_de_l_erreur(::GetLastError())});
    }
    auto* creer = reinterpret_cast<MoteurWebView2::CreerLEnvironnement>(
        reinterpret_cast<void*>(::GetProcAddress(chargeur.get(), "CreateCoreWebView2EnvironmentWithOptions")));
    auto* version_disponible = reinterpret_cast<VersionDisponible>(
        reinterpret_cast<void*>(::GetProcAddress(chargeur.get(), "GetAvailableCoreWebView2BrowserVersionString")));
    if (creer == nullptr || version_disponible == nullptr) {
        return std::unexpected(MoteurAbsent{PieceManquante::chargeur, "fonctions du chargeur introuvables"});
    }
    LPWSTR brute = nullptr;
    const HRESULT h = version_disponible(nullptr, &brute);
    if (FAILED(h) || brute == nullptr) {
        return std::unexpected(
            MoteurAbsent{PieceManquante::moteur, FAILED(h) ? texte_du_hresult(h) : "aucune version installee"});
    }
    // Converted before the buffer is freed; a version that does not convert becomes "?" and is no
    // reason to fail.
    const auto version = en_utf8(brute);
    ::CoTaskMemFree(brute);
    // The module travels with the function pointer, which aims into the DLL: unloading it first
    // would leave the pointer dangling.
    return MoteurWebView2{std::move(chargeur), creer, version.value_or("?")};
}

std::wstring message_du_moteur_absent(const MoteurAbsent& absence)
{
    switch (absence.piece) {
    case PieceManquante::chargeur:
        return L"Quillmoor ne peut pas d\u00e9marrer : le fichier WebView2Loader.dll est introuvable \u00e0 "
               L"c\u00f4t\u00e9 du programme.\n\nR\u00e9installez Quillmoor pour le r\u00e9parer.";
    case PieceManquante::moteur: break;
    }
    return L"Quillmoor a besoin du composant Microsoft Edge WebView2 Runtime pour afficher ses pages, et il "
           L"n'est pas install\u00e9 sur cet ordinateur.\n\nInstallez \u00ab Microsoft Edge WebView2 Runtime "
           L"\u00bb (programme d'installation \u00ab Evergreen \u00bb, gratuit, sur le site de Microsoft), puis "
           L"relancez Quillmoor.";
}

} // namespace quillmoor::plateforme::systeme

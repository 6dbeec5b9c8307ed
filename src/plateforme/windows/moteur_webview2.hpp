#pragma once

#include "commun/resultat.hpp"

#include <windows.h>

#include <WebView2.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace quillmoor::plateforme::systeme {

// What is missing for the pages to show.
enum class PieceManquante {
    chargeur, // WebView2Loader.dll is not beside the program, or does not load
    moteur,   // the loader finds no WebView2 runtime on this computer
};
struct MoteurAbsent {
    PieceManquante piece = PieceManquante::moteur;
    std::string detail; // the system's own words, for the diagnostic line
};

struct LibererLeModule {
    void operator()(HMODULE m) const { ::FreeLibrary(m); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibererLeModule>;

// The loader, loaded at run time from the program's own folder (never from the
// search path, where another DLL of that name could sit), and the runtime it found.
struct MoteurWebView2 {
    using CreerLEnvironnement = HRESULT(STDAPICALLTYPE*)(PCWSTR dossier_du_navigateur, PCWSTR dossier_des_donnees,
                                                         ICoreWebView2EnvironmentOptions* options,
                                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    Module chargeur;
    CreerLEnvironnement creer_l_environnement = nullptr;
    std::string version; // of the runtime
};

inline constexpr const wchar_t* nom_du_chargeur = L"WebView2Loader.dll";

// Looks for the loader in `dossier` and asks it for a runtime.
[[nodiscard]] std::expected<MoteurWebView2, MoteurAbsent> trouver_le_moteur(const std::filesystem::path& dossier);

// The message a user reads when the pages cannot show: what is missing, and
// what to install.
[[nodiscard]] std::wstring message_du_moteur_absent(const MoteurAbsent& absence);
inline constexpr const wchar_t* titre_du_moteur_absent = L"Quillmoor";

} // namespace quillmoor::plateforme::systeme

#pragma once

#include "commun/resultat.hpp"

#include <filesystem>
#include <string_view>

namespace quillmoor {

// The user's roaming data folder for the application: $APPDATA when set (an
// absolute path), else $XDG_CONFIG_HOME (absolute) or ~/.config, followed by the
// application identifier. Fails with "APPDATA indéfini" when none can be had.
// Nothing is created.
[[nodiscard]] Resultat<std::filesystem::path> dossier_itinerant(std::string_view identifiant);

// The system's roaming data folder for the application, where the files the
// shell keeps for itself (window placement, restart marker) live: on Windows
// the roaming application-data known folder, whatever APPDATA holds; elsewhere
// $APPDATA when it names an absolute folder (tests point it at their own),
// else $XDG_CONFIG_HOME (absolute) or ~/.config; followed by the identifier.
// Fails only when the system names no such folder. Nothing is created.
[[nodiscard]] Resultat<std::filesystem::path> dossier_itinerant_du_systeme(std::string_view identifiant);

// The local data folder: $XDG_DATA_HOME (absolute) or ~/.local/share, followed by
// the identifier. On Windows: %APPDATA% for the roaming folder and %LOCALAPPDATA%
// for the local one, each failing with "<VARIABLE> indéfini" when unset or relative.
[[nodiscard]] Resultat<std::filesystem::path> dossier_local(std::string_view identifiant);

// The state folder, where the journal is kept: $XDG_STATE_HOME (absolute) or
// ~/.local/state, followed by the identifier; %LOCALAPPDATA% on Windows.
[[nodiscard]] Resultat<std::filesystem::path> dossier_d_etat(std::string_view identifiant);

} // namespace quillmoor

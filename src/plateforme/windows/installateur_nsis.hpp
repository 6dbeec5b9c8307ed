#pragma once

#include "plateforme/installateur.hpp"

#include <filesystem>
#include <memory>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// The option of the per-user installer for an update: progress only, no
// question, and the new version started once it is in place.
inline constexpr std::wstring_view mode_passif = L"/P";

// Writes `octets` (an installer already checked by the updater) to a fresh
// file `quillmoor-installation-XXXXXX.exe` in `dossier` and starts it in
// passive mode. Errors:
//   "installateur non ecrit : {raison}"
//   "installateur non lance : {raison}"
[[nodiscard]] Resultat<void> lancer_l_installateur(std::string_view octets, const std::filesystem::path& dossier);

// Removes the installers earlier updates left in `dossier` (one that still
// runs refuses, and goes at the next start).
void retirer_les_anciens_installateurs(const std::filesystem::path& dossier);

// The Windows program's installer: a release is the per-user installer, which
// `remplacer` starts in passive mode (`lancer_l_installateur`, in `dossier`,
// the user's temporary folder when empty) before it ends this process at once
// with status 0; the installer ends what remains of it and starts the new
// version. `executable`: this program's path (empty: unknown, an obstacle).
// The installer keeps the previous program beside the new one until the new
// one reports ready: `programme_a_l_essai` and `garder_le_programme` are
// then those of an install in place (remplacement.hpp), and the installer
// itself puts the previous program back when the new one does not start.
[[nodiscard]] std::unique_ptr<Installateur> creer_installateur_nsis(std::filesystem::path executable,
                                                                    std::filesystem::path dossier = {});

} // namespace quillmoor::plateforme::systeme

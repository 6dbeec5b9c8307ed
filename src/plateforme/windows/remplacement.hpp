#pragma once

#include "plateforme/installation_en_place.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// "windows-" and the processor this program was built for ("x86_64", "aarch64").
[[nodiscard]] std::string plateforme_de_ce_programme();

// What stops the program at `executable` from being replaced by an update, or
// nothing: no path, or no new file can be made in its folder (a program under
// Program Files, for a user who is not its administrator).
[[nodiscard]] std::optional<Obstacle> obstacle_au_remplacement(const std::filesystem::path& executable);

// The installer of the Windows back end: replaces `executable` in place, the
// previous program kept beside the new one. Its first call in a process clears
// what earlier replacements set aside (`nettoyer_les_restes`).
[[nodiscard]] std::unique_ptr<Installateur> creer_installateur_en_place(std::filesystem::path executable);

// The Win32 file primitives of an install in place: a running program's file
// cannot be overwritten or removed, only renamed, so the previous program is
// kept by renaming it off the program's name, one system call before the new
// file takes that name; every rename is written through.
[[nodiscard]] std::unique_ptr<FichiersEnPlace> creer_fichiers_en_place();

using plateforme::chemin_du_precedent;
using plateforme::EtapeDuRemplacement;
using plateforme::SuiviDuRemplacement;

// The install-in-place protocol over these primitives (`installation_en_place.hpp`
// says what each does and the texts of its errors). Windows has no rename over
// a running program that would close the window between the two renames.
[[nodiscard]] Resultat<void> remplacer_en_place(const std::filesystem::path& cible, std::string_view octets,
                                                SuiviDuRemplacement suivi = nullptr, bool garder_le_precedent = false);
[[nodiscard]] Resultat<void> remettre_le_precedent(const std::filesystem::path& cible);
[[nodiscard]] Resultat<void> oublier_le_precedent(const std::filesystem::path& cible);
void nettoyer_les_restes(const std::filesystem::path& cible);

} // namespace quillmoor::plateforme::systeme

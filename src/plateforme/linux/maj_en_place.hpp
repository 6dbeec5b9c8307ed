#pragma once

#include "plateforme/installation_en_place.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// "linux-" and the processor this program was built for ("x86_64", "aarch64").
[[nodiscard]] std::string plateforme_de_ce_programme();

// What stops the program at `executable` from being replaced by an update, or
// nothing: it lies under /usr (the package manager's, /usr/local excepted), no
// new file can be made in its folder, or the file itself is immutable or on a
// read-only file system.
[[nodiscard]] std::optional<Obstacle> obstacle_au_remplacement(const std::filesystem::path& executable);

// The installer of the Linux back end: replaces `executable` in place, the
// previous program kept beside it until kept for good or put back; its first
// call in a process clears what a killed replacement left. The path is taken
// now, before an install can replace the file.
[[nodiscard]] std::unique_ptr<Installateur> creer_installateur_en_place(std::filesystem::path executable);

// The POSIX file primitives of an install in place: a new file made with
// mkostemp, written and fsync'd with the program's permissions plus execute,
// the previous program kept as a second hard link, renames over the old file
// followed by a sync of the folder.
[[nodiscard]] std::unique_ptr<FichiersEnPlace> creer_fichiers_en_place();

using plateforme::chemin_du_precedent;
using plateforme::EtapeDuRemplacement;
using plateforme::SuiviDuRemplacement;

// The install-in-place protocol over these primitives (`installation_en_place.hpp`
// says what each does and the texts of its errors).
[[nodiscard]] Resultat<void> remplacer_en_place(const std::filesystem::path& cible, std::string_view octets,
                                                SuiviDuRemplacement suivi = nullptr, bool garder_le_precedent = false);
[[nodiscard]] Resultat<void> remettre_le_precedent(const std::filesystem::path& cible);
[[nodiscard]] Resultat<void> oublier_le_precedent(const std::filesystem::path& cible);

} // namespace quillmoor::plateforme::systeme

#pragma once

#include "plateforme/installateur.hpp"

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

// The installer of the Linux back end: replaces `executable` in place
// (`remplacer_en_place`, the previous program kept beside it). The path is
// taken now, before an install can replace the file.
[[nodiscard]] std::unique_ptr<Installateur> creer_installateur_en_place(std::filesystem::path executable);

// The steps of a replacement, for a test that stops the process after one.
enum class EtapeDuRemplacement {
    precedent_garde, // the running program also has the previous program's name
    cree,            // the new file exists, empty, beside the old one
    ecrit,           // its bytes are written, not yet synced
    synchronise,     // synced, with its permissions, closed
    renomme,         // renamed over the old file, folder not yet synced
};
using SuiviDuRemplacement = void (*)(EtapeDuRemplacement);

// Replaces the file `cible` by `octets` atomically: a new file is written
// beside it (same folder, so the rename cannot cross file systems), given the
// old file's permissions plus execute, synced, then renamed over it. On any
// failure the old file is untouched and the new one removed. New files left
// by a replacement that was killed half-way are removed first. Errors:
//   "dossier de l'executable non inscriptible : {dossier} : {raison}"
//   "ecriture impossible : {raison}"
//   "remplacement impossible : {raison}"
//
// With `garder_le_precedent`, the file in place first gets a second name of our
// own beside it (`chemin_du_precedent`, a hard link, so it costs no copy and is
// as durable as the rename), so that a new version that cannot start can be
// undone; a failed replacement drops that name again. Error:
//   "version precedente non gardee : {raison}"
[[nodiscard]] Resultat<void> remplacer_en_place(const std::filesystem::path& cible, std::string_view octets,
                                                SuiviDuRemplacement suivi = nullptr, bool garder_le_precedent = false);

// ".<name>.precedent" beside the program.
[[nodiscard]] std::filesystem::path chemin_du_precedent(const std::filesystem::path& cible);

// Puts the previous program back at `cible` (one atomic rename, folder synced).
// Errors: "aucune version precedente", "retour impossible : {raison}".
[[nodiscard]] Resultat<void> remettre_le_precedent(const std::filesystem::path& cible);

// Forgets the previous program, once the new one has proved itself.
[[nodiscard]] Resultat<void> oublier_le_precedent(const std::filesystem::path& cible);

} // namespace quillmoor::plateforme::systeme

#pragma once

#include "plateforme/installateur.hpp"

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

// The installer of the Windows back end over `remplacer_en_place`, the previous
// program kept beside the new one. Its first call in a process clears what
// earlier replacements set aside (`nettoyer_les_restes`).
[[nodiscard]] std::unique_ptr<Installateur> creer_installateur_en_place(std::filesystem::path executable);

// The steps of a replacement, for a test that stops the process after one.
enum class EtapeDuRemplacement {
    cree,        // the new file exists, empty, beside the old one
    ecrit,       // its bytes are written, not yet flushed
    synchronise, // flushed and closed
    mis_de_cote, // the program's file now has the previous program's name
    renomme,     // the new file has the program's name
};
using SuiviDuRemplacement = void (*)(EtapeDuRemplacement);

// Replaces the file `cible` by `octets`. Windows refuses to overwrite or remove
// the file of a running program but lets it be renamed: the new file is written
// beside it (`.<name>.maj-XXXXXX`) and flushed, the program's file is renamed
// to `chemin_du_precedent`, then the new file to the program's name, each
// rename written through. On any failure the old file is back at its name and
// the new one removed. Errors:
//   "dossier de l'executable non inscriptible : {dossier} : {raison}"
//   "ecriture impossible : {raison}"
//   "version precedente non gardee : {raison}"
//   "remplacement impossible : {raison}"
// The two renames are one system call apart: a process killed between them
// leaves no file at the program's name, both programs whole beside it. Windows
// has no rename over a running program that would close that window.
//
// Without `garder_le_precedent` the previous program is set aside at once, for
// `nettoyer_les_restes` to remove once it no longer runs.
[[nodiscard]] Resultat<void> remplacer_en_place(const std::filesystem::path& cible, std::string_view octets,
                                                SuiviDuRemplacement suivi = nullptr, bool garder_le_precedent = false);

// ".<name>.precedent" beside the program.
[[nodiscard]] std::filesystem::path chemin_du_precedent(const std::filesystem::path& cible);

// Puts the previous program back at `cible`: the program there (perhaps still
// running) is set aside first. Errors: "aucune version precedente",
// "retour impossible : {raison}".
[[nodiscard]] Resultat<void> remettre_le_precedent(const std::filesystem::path& cible);

// Forgets the previous program once the new one has proved itself. The process
// that installed it may still be running from that file, which Windows then
// refuses to remove: it is set aside instead, for the next start.
// Error: "version precedente non retiree : {raison}".
[[nodiscard]] Resultat<void> oublier_le_precedent(const std::filesystem::path& cible);

// Removes what earlier replacements left beside `cible`: new files of a
// replacement killed before its rename, and programs set aside that no longer
// run (one that still runs is left for the next time).
void nettoyer_les_restes(const std::filesystem::path& cible);

} // namespace quillmoor::plateforme::systeme

#pragma once

#include "plateforme/http.hpp"
#include "plateforme/maj.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

struct ReglagesDeMaj {
    std::string point_d_acces;        // https address of the release document
    std::string cle_publique;         // Base64 of the minisign public-key file
    std::string version_courante;     // of the running program
    std::string plateforme;           // key of this program's entries, e.g. "linux-x86_64"
    std::filesystem::path executable; // the file an install replaces
};

// "linux-" and the processor this program was built for ("x86_64", "aarch64").
[[nodiscard]] std::string plateforme_de_ce_programme();

// The update facility of the Linux back end. The release document comes over
// HTTPS (status 204: no release); a release's file is downloaded whole in
// memory (an https address only, 512 MiB at most) and verified with the key; an
// install replaces `executable` in place (`remplacer_en_place`), after checking
// the signature again.
//
// A release is accepted only when its signature's verified comment names this
// platform and that very version, and the file is a program for this machine
// (`maj::verifier_le_programme_publie`). Nothing is downloaded or installed while
// `obstacle_au_remplacement(executable)` gives a reason.
//
// Error texts besides the HTTP client's, the document reader's and the release check's:
//   "point d'acces invalide : {}"            preparation
//   "cle de mise a jour illisible : {}"      preparation
//   "reponse HTTP {} du document de version"
//   "document de version trop gros"
//   "adresse de telechargement refusee : {}" not https
//   "reponse HTTP {} au telechargement"
//   "fichier trop gros"
[[nodiscard]] std::unique_ptr<FaciliteDeMaj> creer_facilite_de_maj(ClientHttp& http, ReglagesDeMaj reglages);

// Why the program at `executable` cannot be replaced by an update, in words for
// the user, or nothing: it lies under /usr (the package manager's, /usr/local
// excepted), no new file can be made in its folder, or the file itself is
// immutable or on a read-only file system.
[[nodiscard]] std::optional<std::string> obstacle_au_remplacement(const std::filesystem::path& executable);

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

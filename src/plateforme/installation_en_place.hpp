#pragma once

// An install in place, written once: the order of the steps, what is kept and
// put back, the names made beside the program and the error texts. A back end
// gives only the file primitives below.
#include "plateforme/installateur.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::plateforme {

// A new file beside the program, open for writing until it is synced.
class FichierNeuf {
public:
    FichierNeuf() = default;
    FichierNeuf(const FichierNeuf&) = delete;
    FichierNeuf& operator=(const FichierNeuf&) = delete;
    virtual ~FichierNeuf() = default; // closes it, never removes it

    [[nodiscard]] virtual const std::filesystem::path& chemin() const = 0;
    // Failures give the system's words only.
    [[nodiscard]] virtual Resultat<void> ecrire(std::string_view octets) = 0;
    // Gives it the program's permissions where the system has them, syncs it
    // to the disk and closes it.
    [[nodiscard]] virtual Resultat<void> synchroniser() = 0;
};

// What a file system does for an install in place. Failures give the
// system's words only; the texts around them are the protocol's.
class FichiersEnPlace {
public:
    FichiersEnPlace() = default;
    FichiersEnPlace(const FichiersEnPlace&) = delete;
    FichiersEnPlace& operator=(const FichiersEnPlace&) = delete;
    virtual ~FichiersEnPlace() = default;

    // Whether the file of a running program can be replaced and removed
    // (POSIX). Where it cannot (Windows) it can still be renamed: the previous
    // program is then kept by moving it off its name, as late as possible, and
    // a file that refuses to go is set aside for the next start.
    [[nodiscard]] virtual bool fichier_en_marche_remplacable() const = 0;

    // What stops the program at `executable` from being replaced, or nothing.
    [[nodiscard]] virtual std::optional<Obstacle> obstacle(const std::filesystem::path& executable) const = 0;

    // Creates, exclusively, an empty file named `prefixe` and six characters
    // of the back end's choosing, in `prefixe`'s folder (that of `cible`). Once
    // synced it has `cible`'s permissions, plus execute where readable.
    [[nodiscard]] virtual Resultat<std::unique_ptr<FichierNeuf>> creer(const std::filesystem::path& cible,
                                                                       const std::filesystem::path& prefixe) = 0;
    // Gives the file in place a second name (`precedent`, which does not exist)
    // while it runs: a second link where the file stays at its name, a rename
    // where it cannot be replaced while running.
    [[nodiscard]] virtual Resultat<void> garder(const std::filesystem::path& cible,
                                                const std::filesystem::path& precedent) = 0;
    // Renames atomically, durably once it returns. Over an existing `vers`
    // only where running files are replaceable.
    [[nodiscard]] virtual Resultat<void> renommer(const std::filesystem::path& de,
                                                  const std::filesystem::path& vers) = 0;
    // Removes a file; one that does not exist is no failure.
    [[nodiscard]] virtual Resultat<void> supprimer(const std::filesystem::path& fichier) = 0;
    [[nodiscard]] virtual bool existe(const std::filesystem::path& fichier) const = 0;
    // The regular files in `dossier`.
    [[nodiscard]] virtual std::vector<std::filesystem::path> fichiers(const std::filesystem::path& dossier) const = 0;
    // A path as the user reads it, in UTF-8.
    [[nodiscard]] virtual std::string en_texte(const std::filesystem::path& chemin) const = 0;
};

// The steps of a replacement, for a test that stops the process after one.
// Only the steps of the back end's kind are passed.
enum class EtapeDuRemplacement {
    precedent_garde, // replaceable files: the program in place also has the previous program's name
    cree,            // the new file exists, empty, beside the old one
    ecrit,           // its bytes are written, not yet synced
    synchronise,     // synced, with its permissions, closed
    mis_de_cote,     // files not replaceable: the program's file now has the previous program's name
    renomme,         // the new file has the program's name
};
using SuiviDuRemplacement = void (*)(EtapeDuRemplacement);

// The key of this program's entries in a release document: `systeme`, a dash
// and the processor it was built for, e.g. "linux-x86_64".
[[nodiscard]] std::string cle_de_plateforme(std::string_view systeme);

// "<folder>/.<name>.precedent" beside the program.
[[nodiscard]] std::filesystem::path chemin_du_precedent(const std::filesystem::path& cible);

// Replaces the file `cible` by `octets`: a new file is written beside it (same
// folder, so the rename cannot cross file systems), synced, then renamed to
// its name. On any failure the old file is back at its name and the new one
// removed. What earlier replacements left beside it is cleared first
// (`nettoyer_les_restes`). Errors:
//   "remplacement impossible : executable introuvable"
//   "dossier de l'executable non inscriptible : {dossier} : {raison}"
//   "ecriture impossible : {raison}"
//   "version precedente non gardee : {raison}"
//   "remplacement impossible : {raison}"
//
// With `garder_le_precedent` the program in place keeps the name
// `chemin_du_precedent`, so that a new version that cannot start can be
// undone. Replaceable files: a second link made first, dropped again on a
// failure. Otherwise: a rename one system call before the last one (a process
// killed between them leaves no file at the program's name, both programs
// whole beside it, which the next start's cleaning undoes); without
// `garder_le_precedent` the previous program is then forgotten at once.
[[nodiscard]] Resultat<void> remplacer_en_place(FichiersEnPlace& fichiers, const std::filesystem::path& cible,
                                                std::string_view octets, SuiviDuRemplacement suivi = nullptr,
                                                bool garder_le_precedent = false);

// Puts the previous program back at `cible`; a program there that cannot be
// replaced while it runs is set aside first. Errors: "aucune version
// precedente", "retour impossible : {raison}".
[[nodiscard]] Resultat<void> remettre_le_precedent(FichiersEnPlace& fichiers, const std::filesystem::path& cible);

// Forgets the previous program once the new one has proved itself; one that
// still runs and cannot be removed is set aside instead, for the next start.
// Error: "version precedente non retiree : {raison}".
[[nodiscard]] Resultat<void> oublier_le_precedent(FichiersEnPlace& fichiers, const std::filesystem::path& cible);

// Removes what earlier replacements left beside `cible`: new files of a
// replacement stopped before its rename, programs set aside (one that still
// runs refuses, and is tried again next time); and, where the previous program
// is kept by a rename, gives it back the program's name if that name is free.
void nettoyer_les_restes(FichiersEnPlace& fichiers, const std::filesystem::path& cible);

// The installer of a back end that replaces its program in place, over that
// back end's files. Its first call in a process clears what earlier
// replacements left (those calls run on the blocking pool, while the
// installer itself is made on the launch path).
class InstallateurEnPlace final : public Installateur {
public:
    InstallateurEnPlace(std::unique_ptr<FichiersEnPlace> fichiers, std::filesystem::path executable,
                        std::string plateforme);

    std::string plateforme() const override { return plateforme_; }
    std::optional<Obstacle> obstacle() const override;
    Resultat<void> remplacer(std::string_view octets) override;
    bool programme_a_l_essai() const override;
    Resultat<void> garder_le_programme() override;
    Resultat<void> revenir_au_precedent() override;

private:
    void nettoyer() const;

    const std::unique_ptr<FichiersEnPlace> fichiers_;
    const std::filesystem::path executable_;
    const std::string plateforme_;
    mutable std::once_flag nettoye_;
};

} // namespace quillmoor::plateforme

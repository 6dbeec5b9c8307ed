/*
 * Swaps a program's file for a new one through the primitives of a `FichiersEnPlace`, and later
 * confirms or undoes the swap. The free functions hold the protocol and `InstallateurEnPlace` runs
 * them on one executable path. No state is kept in memory between steps: the names beside the
 * program tell a later call or process what happened, so those names and the code that recognises
 * them must change together. `fichier_en_marche_remplacable` picks between two orders of steps: a
 * second link made early, or a rename made late.
 */
#include "plateforme/installation_en_place.hpp"

#include <fmt/format.h>

#include <random>
#include <utility>

namespace quillmoor::plateforme {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view suffixe_maj = ".maj-";
constexpr std::string_view suffixe_ecarte = ".ecarte-";
// Must equal the number of characters `creer` adds to its prefix, or `est_un_reste` would not
// recognise the new files of a stopped replacement.
constexpr std::size_t longueur_aleatoire = 6;
constexpr int essais_de_noms = 16;

// A bare name such as "quill" has an empty parent path; "." keeps the folder usable for listing
// and for building names.
fs::path dossier_de(const fs::path& cible)
{
    return cible.parent_path().empty() ? fs::path(".") : cible.parent_path();
}

// "<folder>/.<name><suffixe>": the start of every name of our own making
// beside the program; nothing from outside names a path.
fs::path prefixe(const fs::path& cible, std::string_view suffixe)
{
    fs::path nom(".");
    nom += cible.filename();
    nom += suffixe;
    return dossier_de(cible) / nom;
}

// Both the start and the exact length must match. For "quill", ".quill.maj-" has 11 characters, so
// a leftover has 17; ".quill.precedent" matches neither suffix and survives the cleaning.
bool est_un_reste(const fs::path& cible, const fs::path& fichier)
{
    const auto nom = fichier.filename().native();
    for (const std::string_view suffixe : {suffixe_maj, suffixe_ecarte}) {
        const auto debut = prefixe(cible, suffixe).filename().native();
        if (nom.size() == debut.size() + longueur_aleatoire && nom.starts_with(debut)) {
            return true;
        }
    }
    return false;
}

// The generator is per thread, so concurrent calls share no state. The draw includes both bounds,
// hence 0 to 61 for the 62 letters. Nothing here checks that the name is free: the caller does.
fs::path nom_aleatoire(const fs::path& cible, std::string_view suffixe)
{
    static constexpr std::string_view lettres = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generateur{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> tirage(0, lettres.size() - 1);
    std::string fin;
    for (std::size_t i = 0; i < longueur_aleatoire; ++i) {
        fin += lettres[tirage(generateur)];
    }
    fs::path nom = prefixe(cible, suffixe);
    nom += fin;
    return nom;
}

// Sets `fichier` aside under a fresh ".ecarte-" name, for the next start to remove.
Resultat<fs::path> mettre_a_l_ecart(FichiersEnPlace& f, const fs::path& cible, const fs::path& fichier)
{
    // Used where a rename does not overwrite, so a name already taken shows up as a failure.
    // Another name is drawn only if the failed one exists; any other error would come back each
    // time and is returned at once, as is the sixteenth failure.
    for (int essai = 0;; ++essai) {
        fs::path nom = nom_aleatoire(cible, suffixe_ecarte);
        auto fait = f.renommer(fichier, nom);
        if (fait) {
            return nom;
        }
        if (essai + 1 == essais_de_noms || !f.existe(nom)) {
            return Echec(std::move(fait).error());
        }
    }
}

// Removes `fichier`, or sets it aside where a running program's file refuses to go.
Resultat<void> retirer(FichiersEnPlace& f, const fs::path& cible, const fs::path& fichier)
{
    auto fait = f.supprimer(fichier);
    // Where running files can be removed, a refusal has another cause that a rename would not
    // cure, so the error goes back as it is.
    if (fait || f.fichier_en_marche_remplacable()) {
        return fait;
    }
    auto ecarte = mettre_a_l_ecart(f, cible, fichier);
    if (!ecarte) {
        return Echec(std::move(ecarte).error());
    }
    return {};
}

// A file the protocol made, removed on a failure unless it has been kept.
class Provisoire {
public:
    explicit Provisoire(FichiersEnPlace& f, fs::path chemin = {}) : f_(f), chemin_(std::move(chemin)) {}
    Provisoire(const Provisoire&) = delete;
    Provisoire& operator=(const Provisoire&) = delete;
    ~Provisoire()
    {
        if (!chemin_.empty()) {
            (void)f_.supprimer(chemin_);
        }
    }
    void suivre(fs::path chemin) { chemin_ = std::move(chemin); }
    void garder() { chemin_.clear(); }

private:
    FichiersEnPlace& f_;
    fs::path chemin_;
};

} // namespace

// The processor is fixed at compile time, not read from the machine: "linux" gives "linux-aarch64"
// in an ARM 64-bit build, and "linux-inconnue" for a processor not listed.
std::string cle_de_plateforme(std::string_view systeme)
{
#if defined(__x86_64__) || defined(_M_X64)
    constexpr std::string_view processeur = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    constexpr std::string_view processeur = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    constexpr std::string_view processeur = "i686";
#else
    constexpr std::string_view processeur = "inconnue";
#endif
    return fmt::format("{}-{}", systeme, processeur);
}

fs::path chemin_du_precedent(const fs::path& cible)
{
    fs::path nom(".");
    nom += cible.filename();
    nom += ".precedent";
    return dossier_de(cible) / nom;
}

void nettoyer_les_restes(FichiersEnPlace& f, const fs::path& cible)
{
    // The program's name free while a previous program is kept: a replacement
    // or a return was stopped between its two renames. The previous program,
    // whole, takes its name back.
    const fs::path precedent = chemin_du_precedent(cible);
    // Example: a process killed after `mis_de_cote` leaves ".quill.precedent" and a ".quill.maj-"
    // file but no "quill". The rename restores "quill", then the loop below removes the new file.
    if (!f.fichier_en_marche_remplacable() && !f.existe(cible) && f.existe(precedent)) {
        (void)f.renommer(precedent, cible);
    }
    for (const fs::path& fichier : f.fichiers(dossier_de(cible))) {
        if (est_un_reste(cible, fichier)) {
            (void)f.supprimer(fichier);
        }
    }
}

Resultat<void> remplacer_en_place(FichiersEnPlace& f, const fs::path& cible, std::string_view octets,
                                  SuiviDuRemplacement suivi, bool garder_le_precedent)
{
    const auto etape = [suivi](EtapeDuRemplacement e) {
        if (suivi != nullptr) {
            suivi(e);
        }
    };
    // Checked before any file is touched, since every name below is built from the program's file
    // name.
    if (cible.empty() || !cible.has_filename()) {
        return Echec("remplacement impossible : executable introuvable");
    }
    const bool remplacable = f.fichier_en_marche_remplacable();
    const fs::path precedent = chemin_du_precedent(cible);
    // Has to come before `creer`: the new file's own name matches a leftover's and would be swept
    // away.
    nettoyer_les_restes(f, cible);

    auto cree = f.creer(cible, prefixe(cible, suffixe_maj));
    if (!cree) {
        return Echec(fmt::format("dossier de l'executable non inscriptible : {} : {}", f.en_texte(dossier_de(cible)),
                                 cree.error()));
    }
    const std::unique_ptr<FichierNeuf> neuf = *std::move(cree);
    Provisoire provisoire(f, neuf->chemin());
    // Until the new file is in place, the previous program's second name goes
    // with a failure. Made first where it costs nothing and the program keeps
    // its name.
    Provisoire second_nom(f);
    if (remplacable && garder_le_precedent) {
        (void)f.supprimer(precedent); // left by an earlier install
        // `garder` needs the name free, hence the removal above. The link keeps the old contents
        // reachable once the last rename takes the program's name from them.
        if (auto garde = f.garder(cible, precedent); !garde) {
            return Echec(fmt::format("version precedente non gardee : {}", garde.error()));
        }
        second_nom.suivre(precedent);
        etape(EtapeDuRemplacement::precedent_garde);
    }
    etape(EtapeDuRemplacement::cree);
    if (auto ecrit = neuf->ecrire(octets); !ecrit) {
        return Echec(fmt::format("ecriture impossible : {}", ecrit.error()));
    }
    etape(EtapeDuRemplacement::ecrit);
    // Synced before the rename: otherwise a power cut could leave the program's name on a file
    // whose bytes never reached the disk.
    if (auto synchronise = neuf->synchroniser(); !synchronise) {
        return Echec(fmt::format("ecriture impossible : {}", synchronise.error()));
    }
    etape(EtapeDuRemplacement::synchronise);

    if (!remplacable) {
        // A previous program left by an install never concluded gives way first.
        if (f.existe(precedent)) {
            if (auto retire = retirer(f, cible, precedent); !retire) {
                return Echec(fmt::format("version precedente non gardee : {}", retire.error()));
            }
        }
        // Done even without `garder_le_precedent`, because the rename below cannot overwrite here;
        // the kept file is then dropped at the end.
        if (auto garde = f.garder(cible, precedent); !garde) {
            return Echec(fmt::format("version precedente non gardee : {}", garde.error()));
        }
        etape(EtapeDuRemplacement::mis_de_cote);
    }
    if (auto renomme = f.renommer(neuf->chemin(), cible); !renomme) {
        // The program's name is free at this point, so the old file takes it back. With
        // replaceable files it never left, and the two `Provisoire` remove the new file and the
        // second link.
        if (!remplacable) {
            (void)f.renommer(precedent, cible);
        }
        return Echec(fmt::format("remplacement impossible : {}", renomme.error()));
    }
    // Both guards must let go here: the previous program now has no other name than `precedent`,
    // and removing it would lose the way back.
    provisoire.garder();
    second_nom.garder();
    etape(EtapeDuRemplacement::renomme);
    // The result is ignored: the new program is already in place, so the replacement has
    // succeeded.
    if (!remplacable && !garder_le_precedent) {
        (void)oublier_le_precedent(f, cible);
    }
    return {};
}

Resultat<void> remettre_le_precedent(FichiersEnPlace& f, const fs::path& cible)
{
    const fs::path precedent = chemin_du_precedent(cible);
    // Tested before anything moves, so a call with nothing to put back leaves the current program
    // at its name.
    if (!f.existe(precedent)) {
        return Echec(std::string(texte_aucune_version_precedente));
    }
    // The refused program may still run: where it cannot be replaced, it is
    // renamed away first.
    std::optional<fs::path> ecarte;
    if (!f.fichier_en_marche_remplacable() && f.existe(cible)) {
        auto mis = mettre_a_l_ecart(f, cible, cible);
        if (!mis) {
            return Echec(fmt::format("retour impossible : {}", mis.error()));
        }
        ecarte = *std::move(mis);
    }
    // Where running files are replaceable, this one rename overwrites the refused program, with no
    // moment when the name is free.
    if (auto renomme = f.renommer(precedent, cible); !renomme) {
        if (ecarte) {
            (void)f.renommer(*ecarte, cible);
        }
        return Echec(fmt::format("retour impossible : {}", renomme.error()));
    }
    if (ecarte) {
        (void)f.supprimer(*ecarte); // done now when it no longer runs, else at the next start
    }
    return {};
}

Resultat<void> oublier_le_precedent(FichiersEnPlace& f, const fs::path& cible)
{
    // Succeeds when no previous program is kept, as `supprimer` counts an absent file as no
    // failure.
    if (auto retire = retirer(f, cible, chemin_du_precedent(cible)); !retire) {
        return Echec(fmt::format("version precedente non retiree : {}", retire.error()));
    }
    return {};
}

// `fichiers` must not be null: it is dereferenced without a check.
InstallateurEnPlace::InstallateurEnPlace(std::unique_ptr<FichiersEnPlace> fichiers, fs::path executable,
                                         std::string plateforme)
    : fichiers_(std::move(fichiers)), executable_(std::move(executable)), plateforme_(std::move(plateforme))
{
}

// Concurrent first calls wait until the one cleaning has ended. If it throws, the flag stays unset
// and the next call tries again.
void InstallateurEnPlace::nettoyer() const
{
    std::call_once(nettoye_, [this] {
        if (!executable_.empty() && executable_.has_filename()) {
            nettoyer_les_restes(*fichiers_, executable_);
        }
    });
}

std::optional<Obstacle> InstallateurEnPlace::obstacle() const
{
    nettoyer();
    return fichiers_->obstacle(executable_);
}

Resultat<void> InstallateurEnPlace::remplacer(std::string_view octets)
{
    // Also uses up the once flag: otherwise a first call to another method, on another thread,
    // could clean away the new file while it is being written.
    nettoyer();
    return remplacer_en_place(*fichiers_, executable_, octets, nullptr, true);
}

bool InstallateurEnPlace::programme_a_l_essai() const
{
    // Cleaning first matters to the answer: a previous program that gets its own name back is no
    // longer counted as kept.
    nettoyer();
    return !executable_.empty() && fichiers_->existe(chemin_du_precedent(executable_));
}

Resultat<void> InstallateurEnPlace::garder_le_programme()
{
    nettoyer();
    return oublier_le_precedent(*fichiers_, executable_);
}

Resultat<void> InstallateurEnPlace::revenir_au_precedent()
{
    nettoyer();
    return remettre_le_precedent(*fichiers_, executable_);
}

} // namespace quillmoor::plateforme

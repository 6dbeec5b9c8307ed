/*
 * Reads, stores, locates and erases the sign-in token, and keeps the onboarding flag as a small
 * file in the data folder. The credential store comes before the old plain file: a read tries the
 * store, then the file, and moves a token found there into the store. Reads and saves remove the
 * file only after the store has given or accepted a token, so a failed store write leaves it in
 * place. Most paths go through `dossier_des_donnees`, which may create the folder, while
 * `ou_est_le_jeton` uses `dossier_itinerant` and changes nothing on disk.
 */
#include "bureau/jeton.hpp"

#include "commun/diagnostic.hpp"
#include "commun/dossiers.hpp"
#include "commun/fichiers.hpp"
#include "commun/systeme.hpp"
#include "commun/utf8.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

namespace quillmoor::bureau {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view utilisateur_du_jeton = "default";
constexpr std::string_view fichier_du_jeton = "token.dat";
constexpr std::string_view fichier_d_onboarding = "onboarding.done";

// Unicode's White_Space property.
bool espace_unicode(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Valid UTF-8 only: the caller checks it first.
std::string_view sans_espaces_autour(std::string_view texte)
{
    // Starting with `debut` at the end and `fin` at 0 makes an empty or all-blank text come out
    // empty. For " ab" and a newline, `debut` becomes 1 and `fin` 3, which gives "ab". The result
    // is a view into `texte`, so it must not outlive it.
    std::size_t debut = texte.size();
    std::size_t fin = 0;
    for (std::size_t i = 0; i < texte.size();) {
        const auto lu = lire_un_caractere(texte, i);
        if (!espace_unicode(lu.point)) {
            debut = std::min(debut, i);
            fin = i + lu.longueur;
        }
        i += lu.longueur;
    }
    return debut >= fin ? std::string_view{} : texte.substr(debut, fin - debut);
}

// Whatever happens to the old file is never reported.
void supprimer_l_ancien_fichier(std::string_view identifiant)
{
    if (auto dossier = dossier_des_donnees(identifiant)) {
        std::error_code ignoree;
        fs::remove(*dossier / fichier_du_jeton, ignoree);
    }
}

Resultat<void> ecrire_dans_le_coffre(plateforme::Coffre& coffre, const plateforme::EntreeDuTrousseau& entree,
                                     std::string_view jeton)
{
    // Two bytes per UTF-16 unit: 1280 ASCII characters make 2560 bytes and pass, 1281 make 2562
    // and are refused before the store is called.
    const std::size_t octets = 2 * unites_utf16(jeton);
    if (octets > limite_du_coffre_en_octets) {
        return Echec(fmt::format("secret trop long pour le coffre : {} octets en UTF-16, {} au plus", octets,
                                 limite_du_coffre_en_octets));
    }
    return coffre.ecrire(entree, jeton);
}

std::string texte_systeme(int numero)
{
    return std::error_code(numero, std::generic_category()).message();
}

} // namespace

Resultat<fs::path> dossier_des_donnees(std::string_view identifiant)
{
    auto dossier = dossier_itinerant(identifiant);
    if (!dossier) {
        return dossier;
    }
    std::error_code erreur;
    // Whatever is there, even a file, is taken as is: later reads and writes report it.
    if (fs::exists(fs::symlink_status(*dossier, erreur))) {
        return dossier;
    }
    // Also reached when the path's status cannot be read; creating the folder then reports the
    // error.
    fs::create_directories(*dossier, erreur);
    if (erreur) {
        return Echec(fmt::format("mkdir: {}", erreur.message()));
    }
    return dossier;
}

Resultat<plateforme::EntreeDuTrousseau> entree_du_trousseau(std::string_view service, std::string_view utilisateur)
{
    if (service.empty() || utilisateur.empty()) {
        return Echec("entree du trousseau invalide : service ou utilisateur vide");
    }
    return plateforme::EntreeDuTrousseau{std::string(service), std::string(utilisateur)};
}

std::size_t unites_utf16(std::string_view texte)
{
    std::size_t unites = 0;
    for (std::size_t i = 0; i < texte.size();) {
        const auto lu = lire_un_caractere(texte, i);
        // Characters above U+FFFF take a surrogate pair: "é" counts 1 and an emoji such as U+1F600
        // counts 2. An invalid sequence counts 1.
        unites += lu.valide && lu.point > 0xFFFF ? 2 : 1;
        i += lu.longueur;
    }
    return unites;
}

OuEstLeJeton ou_est_le_jeton(plateforme::Coffre& coffre, std::string_view identifiant)
{
    OuEstLeJeton ou;
    if (const auto entree = entree_du_trousseau(identifiant, utilisateur_du_jeton)) {
        const auto lu = coffre.lire(*entree);
        if (!lu) {
            // The error is kept and the search goes on, since the old file may still hold a token.
            // A secret that is not UTF-8 is passed over and leaves `aucun` for now.
            ou = {.lieu = LieuDuJeton::indisponible, .erreur = lu.error()};
        } else if (*lu && est_de_l_utf8(**lu)) {
            return {.lieu = LieuDuJeton::coffre};
        }
    }
    // As `lire_le_jeton` falls back on it, even when the store cannot be read.
    if (const auto dossier = dossier_itinerant(identifiant)) {
        const auto contenu = lire_le_fichier(*dossier / fichier_du_jeton);
        if (contenu && est_de_l_utf8(*contenu) && !sans_espaces_autour(*contenu).empty()) {
            // The store's error travels with the answer, so a report can show both that the file
            // holds the token and why the store did not answer.
            return {.lieu = LieuDuJeton::fichier, .erreur = ou.erreur};
        }
    }
    return ou;
}

std::optional<std::string> lire_le_jeton(plateforme::Coffre& coffre, std::string_view identifiant)
{
    return lire_le_jeton_et_la_panne(coffre, identifiant).jeton;
}

LectureDuJeton lire_le_jeton_et_la_panne(plateforme::Coffre& coffre, std::string_view identifiant)
{
    LectureDuJeton lecture;
    const auto entree = entree_du_trousseau(identifiant, utilisateur_du_jeton);
    if (entree) {
        auto lu = coffre.lire(*entree);
        if (!lu) {
            // The page only learns "no token"; whoever looks into a lost
            // sign-in needs the store's reason.
            diagnostic("bureau", fmt::format("jeton illisible dans le coffre : {}", lu.error()));
        }
        // A secret that is not UTF-8 cannot be a token the service gave: it is
        // not read, and the old file stays as the fallback.
        if (lu && *lu && est_de_l_utf8(**lu)) {
            // The store's copy wins, so a leftover file is removed; otherwise a later read with
            // the store unavailable could bring back an older token.
            supprimer_l_ancien_fichier(identifiant);
            lecture.jeton = std::move(**lu);
            return lecture;
        }
        if (!lu) {
            lecture.panne = std::move(lu.error());
        }
        // No entry or no store: the old file may still hold the token.
    } else {
        // Reached when `identifiant` is empty: no store is asked, and the later move is skipped
        // for lack of an entry.
        lecture.panne = entree.error();
    }
    const auto dossier = dossier_des_donnees(identifiant);
    if (!dossier) {
        return lecture;
    }
    const auto contenu = lire_le_fichier(*dossier / fichier_du_jeton);
    if (!contenu || !est_de_l_utf8(*contenu)) {
        return lecture;
    }
    // Copied out of `contenu`, because the trimmed text is only a view. Trimming drops, for
    // instance, a final newline that would otherwise become part of the token.
    std::string jeton(sans_espaces_autour(*contenu));
    if (jeton.empty()) {
        return lecture;
    }
    // A failed move keeps the file, so the next read tries again.
    if (entree && ecrire_dans_le_coffre(coffre, *entree, jeton)) {
        // Removed only after the store accepted the token, so it exists in at least one place
        // throughout the move.
        std::error_code ignoree;
        fs::remove(*dossier / fichier_du_jeton, ignoree);
    }
    // Returned whether or not the move worked; `panne` still carries an earlier failure to read
    // the store.
    lecture.jeton = std::move(jeton);
    return lecture;
}

Resultat<void> enregistrer_le_jeton(plateforme::Coffre& coffre, std::string_view identifiant, std::string_view jeton)
{
    const auto entree = entree_du_trousseau(identifiant, utilisateur_du_jeton);
    if (!entree) {
        return Echec(entree.error());
    }
    // On a refusal or a store error the old file is left untouched, and so remains readable as the
    // fallback.
    if (auto ecrit = ecrire_dans_le_coffre(coffre, *entree, jeton); !ecrit) {
        return ecrit;
    }
    supprimer_l_ancien_fichier(identifiant);
    return {};
}

Resultat<void> effacer_le_jeton(plateforme::Coffre& coffre, std::string_view identifiant)
{
    if (const auto entree = entree_du_trousseau(identifiant, utilisateur_du_jeton)) {
        // No entry is as good as a deleted one.
        if (auto efface = coffre.effacer(*entree); !efface) {
            // Stops before the file is touched: a failed erase leaves both places as they were.
            return Echec(efface.error());
        }
    }
    // Needed even once the entry is gone: the next read would find the token in the file and put
    // it back in the store.
    supprimer_l_ancien_fichier(identifiant);
    return {};
}

Resultat<bool> onboarding_fait(std::string_view identifiant)
{
    const auto dossier = dossier_des_donnees(identifiant);
    if (!dossier) {
        return Echec(dossier.error());
    }
    std::error_code ignoree;
    // Only the file's presence counts, not its content. A failed check reads as not done, while a
    // missing data folder is an error.
    return fs::exists(*dossier / fichier_d_onboarding, ignoree);
}

Resultat<void> regler_l_onboarding(std::string_view identifiant, bool fait)
{
    const auto dossier = dossier_des_donnees(identifiant);
    if (!dossier) {
        return Echec(dossier.error());
    }
    const fs::path chemin = *dossier / fichier_d_onboarding;
    if (!fait) {
        std::error_code ignoree; // a missing flag is already cleared
        fs::remove(chemin, ignoree);
        return {};
    }
    struct Fermer {
        // Closes the file on the early return after a failed write. `unique_ptr` does not call it
        // on null, so a failed open is covered too.
        void operator()(std::FILE* f) const { std::fclose(f); } // NOLINT(cppcoreguidelines-owning-memory)
    };
    // Cleared so that the message below cannot quote a number left by an earlier call.
    errno = 0;
    std::unique_ptr<std::FILE, Fermer> fichier(systeme::ouvrir_le_fichier(chemin, "wb"));
    if (!fichier || std::fputc('1', fichier.get()) == EOF) {
        return Echec(fmt::format("write onboarding: {}", texte_systeme(errno)));
    }
    // Output is buffered, so a full disk may show only when closing; the result is checked for
    // that reason. `release` gives up ownership first, or the deleter would close the file a
    // second time.
    if (std::fclose(fichier.release()) != 0) {
        return Echec(fmt::format("write onboarding: {}", texte_systeme(errno)));
    }
    return {};
}

} // namespace quillmoor::bureau

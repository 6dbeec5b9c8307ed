/*
 * Follows a newly installed release through its first start, puts the previous program back when
 * that start fails, and keeps the refusal in a JSON file. The installing process marks the
 * installation, asks what to watch, then concludes from the outcome. The started program checks
 * its expected version, then signals that it is ready or waiting. Flags and two locks in the
 * context carry the state between these calls, and a refusal is announced to the user by a later
 * call.
 */
#include "maj/essai_du_programme.hpp"

#include "commun/diagnostic.hpp"
#include "commun/fichiers.hpp"
#include "commun/json_strict.hpp"
#include "commun/version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quillmoor::maj {
namespace {

namespace fs = std::filesystem;

constexpr const char* nom_du_fichier = "programmes-refuses.json";
constexpr std::uintmax_t taille_maximale = std::uintmax_t{64} * 1024;

// Two spellings of one version must compare equal, so a readable version is rewritten in the form
// Version gives it. An unreadable one comes back unchanged and matches that exact text alone.
std::string canonique(std::string_view version)
{
    const auto lue = lire_la_version(version);
    return lue ? lue->texte() : std::string(version);
}

} // namespace

// A missing, oversized or malformed file gives an empty list: damage to it makes releases
// available again rather than blocking updates.
std::vector<Refus> lire_les_refus(const DossierDeDonnees& dossier)
{
    const auto d = dossier ? dossier() : std::nullopt;
    if (!d) {
        return {};
    }
    const fs::path chemin = *d / nom_du_fichier;
    std::error_code erreur;
    const auto taille = fs::file_size(chemin, erreur);
    // The size is tested before reading, so a huge file is never loaded: 65536 bytes pass, 65537
    // do not. A file that does not exist leaves here too, through `erreur`.
    if (erreur || taille > taille_maximale) {
        return {};
    }
    const auto texte = lire_le_fichier(chemin);
    if (!texte) {
        return {};
    }
    const auto document = lire_le_json_strict(*texte);
    if (!document || !document->is_object() || !document->contains("refusees") || !(*document)["refusees"].is_array()) {
        return {};
    }
    std::vector<Refus> refus;
    for (const auto& r : (*document)["refusees"]) {
        if (!r.is_object() || !r.contains("version") || !r["version"].is_string()) {
            return {}; // malformed: none at all rather than half a list
        }
        const auto lue = lire_la_version(r["version"].get<std::string>());
        if (!lue) {
            return {};
        }
        // The version is stored in canonical form, which refus_de relies on. The other fields are
        // lenient: a missing or mistyped `raison` becomes empty, and `annoncee` becomes false, so
        // the refusal is still announced.
        refus.push_back(Refus{
            .version = lue->texte(),
            .raison = r.contains("raison") && r["raison"].is_string() ? r["raison"].get<std::string>() : "",
            .annoncee = r.contains("annoncee") && r["annoncee"].is_boolean() && r["annoncee"].get<bool>(),
        });
    }
    return refus;
}

Resultat<void> ecrire_les_refus(const DossierDeDonnees& dossier, const std::vector<Refus>& refus)
{
    const auto d = dossier ? dossier() : std::nullopt;
    if (!d) {
        return Echec("dossier des donnees introuvable");
    }
    nlohmann::json liste = nlohmann::json::array();
    for (const auto& r : refus) {
        liste.push_back({{"version", r.version}, {"raison", r.raison}, {"annoncee", r.annoncee}});
    }
    std::error_code erreur;
    // The error is not examined here: if the folder could not be made, the write below fails and
    // reports it.
    fs::create_directories(*d, erreur);
    // A reason may carry bytes that are not valid UTF-8. The replace handler turns them into
    // U+FFFD, where the default one would throw.
    const std::string texte =
        nlohmann::json{{"refusees", liste}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto ecrit = remplacer_atomiquement(*d / nom_du_fichier, texte); !ecrit) {
        return Echec(fmt::format("{} : {}", nom_du_fichier, ecrit.error()));
    }
    return {};
}

std::optional<Refus> refus_de(const std::vector<Refus>& refus, std::string_view version)
{
    const std::string v = canonique(version);
    const auto it = std::ranges::find(refus, v, &Refus::version);
    return it == refus.end() ? std::nullopt : std::optional(*it);
}

// `valeur` changes meaning with the case: an exit code, a signal number or a number of seconds.
// For `muet` with 30 the text ends in "en 30 s". It is written with the refusal and later shown
// inside the sentence built by annoncer_les_refus.
std::string raison_du_refus(const plateforme::IssueDuDemarrage& issue)
{
    using plateforme::Demarrage;
    switch (issue.demarrage) {
    case Demarrage::pret: return {};
    case Demarrage::arrete: return fmt::format("elle s'est arrêtée au démarrage (code {})", issue.valeur);
    case Demarrage::tue: return fmt::format("elle a planté au démarrage (signal {})", issue.valeur);
    case Demarrage::muet: return fmt::format("elle n'a pas fini de démarrer en {} s", issue.valeur);
    case Demarrage::impossible: return fmt::format("elle n'a pas pu être lancée ({})", issue.detail);
    case Demarrage::autre_version: return fmt::format("elle se présente comme la version {}", issue.detail);
    case Demarrage::en_attente: return {}; // not refused: tried again later
    }
    return {};
}

std::optional<plateforme::ProgrammeALEssai> essai_a_surveiller(ContexteDeMaj& c)
{
    std::string version;
    {
        // The version is copied under the lock, which is released before the facility is asked, so
        // that call holds up no other user of the lock.
        std::scoped_lock v(c.verrou_de_l_essai);
        if (!c.version_a_l_essai) {
            return std::nullopt; // not installed by this process: nothing to undo to
        }
        version = canonique(*c.version_a_l_essai);
    }
    if (!c.facilite.programme_a_l_essai()) {
        return std::nullopt;
    }
    return plateforme::ProgrammeALEssai{.delai = c.durees.essai_du_programme, .version = std::move(version)};
}

bool accepter_la_version_installee(plateforme::Boucle& coquille, std::string_view version)
{
    const auto attendue = coquille.version_attendue();
    // With no expected version, or an empty one, there is nothing to compare and the program goes
    // on. Both sides are made canonical, so a difference in spelling alone does not stop it.
    if (!attendue || attendue->empty() || canonique(*attendue) == canonique(version)) {
        return true;
    }
    diagnostic("maj",
               fmt::format("ce programme est la version {}, installee comme {} : il s'arrete", version, *attendue));
    coquille.signaler_une_autre_version(canonique(version));
    return false;
}

void conclure_l_essai(ContexteDeMaj& c, const plateforme::IssueDuDemarrage& issue)
{
    std::string version;
    {
        std::scoped_lock v(c.verrou_de_l_essai);
        version = c.version_a_l_essai.value_or("");
    }
    if (issue.demarrage == plateforme::Demarrage::pret) {
        if (auto garde = c.facilite.garder_le_programme(); !garde) {
            diagnostic("maj", fmt::format("{} demarree, {}", version, garde.error()));
        }
        return;
    }
    if (issue.demarrage == plateforme::Demarrage::en_attente) {
        // It started, but waited on the user or the service: no fault of the
        // release, which is offered again later.
        if (auto retour = c.facilite.revenir_au_precedent(); !retour) {
            diagnostic("maj", fmt::format("{} attendait encore apres {} s, {}", version, issue.valeur, retour.error()));
            return;
        }
        diagnostic("maj", fmt::format("{} attendait encore apres {} s : version precedente remise, elle sera "
                                      "reessayee",
                                      version, issue.valeur));
        return;
    }
    const std::string raison = raison_du_refus(issue);
    if (auto retour = c.facilite.revenir_au_precedent(); !retour) {
        // Nothing to go back to: the program at its path starts again as it is.
        diagnostic("maj", fmt::format("{} ne demarre pas ({}), {}", version, raison, retour.error()));
        return;
    }
    // Reached once the previous program is back. When the return fails, the release stays in place
    // and is not recorded as refused.
    auto refus = lire_les_refus(c.dossier);
    // A version already listed keeps its first entry, with its reason and its announced mark, so a
    // repeated failure adds no duplicate.
    if (!refus_de(refus, version)) {
        refus.push_back(Refus{.version = canonique(version), .raison = raison});
    }
    if (auto ecrit = ecrire_les_refus(c.dossier, refus); !ecrit) {
        diagnostic("maj", fmt::format("refus de {} non enregistre : {}", version, ecrit.error()));
    }
    diagnostic("maj", fmt::format("{} ne demarre pas ({}) : version precedente remise", version, raison));
}

void installation_commencee(ContexteDeMaj& c)
{
    c.installation_ici.store(true);
}

void installation_finie(ContexteDeMaj& c, const std::string& version, bool reussie)
{
    // Failure lowers the mark, and programme_pret may again keep the program under trial. Success
    // leaves it up and names the version that essai_a_surveiller will have watched.
    if (!reussie) {
        c.installation_ici.store(false);
        return;
    }
    std::scoped_lock v(c.verrou_de_l_essai);
    c.version_a_l_essai = version;
}

void programme_pret(ContexteDeMaj& c)
{
    // The exchange lets one call through, so the start is signalled once even if the page reports
    // several times.
    if (c.pret.exchange(true)) {
        return;
    }
    // The page of a process that has just installed a release may say so
    // before that process restarts: what it would keep is its own successor's
    // way back.
    if (!c.installation_ici.load() && c.facilite.programme_a_l_essai()) {
        if (auto garde = c.facilite.garder_le_programme(); !garde) {
            diagnostic("maj", garde.error());
        }
    }
    c.boucle.signaler_le_demarrage();
    std::function<void()> retenues;
    {
        // The held searches are taken under the lock but run after it is released, so starting
        // them cannot block on it. Leaving null behind means they cannot run twice.
        std::scoped_lock v(c.verrou_des_recherches);
        retenues = std::exchange(c.recherches_retenues, nullptr);
    }
    if (retenues) {
        retenues();
    }
}

void page_en_attente(ContexteDeMaj& c)
{
    // Once the program is ready, a late report of waiting would contradict the signal already
    // sent, so it is dropped.
    if (!c.pret.load()) {
        c.boucle.signaler_l_attente();
    }
}

void demarrer_les_recherches(ContexteDeMaj& c, const char* interrupteur, std::chrono::milliseconds periode)
{
    // Read now: the switch is part of this launch's environment.
    const bool coupee = interrupteur != nullptr;
    // Holds whether the switch was set, not the pointer, because this may run long after the
    // caller's text has gone. `c` is held by reference and must outlive the delay.
    auto demarrer = [&c, coupee, periode] {
        demarrer_la_recherche_au_lancement(c, coupee ? "" : nullptr);
        demarrer_la_veille(c, periode);
    };
    // A program started with an expected version is on trial: its searches wait for
    // programme_pret, so no further update begins before this one has started properly. Otherwise
    // they start at once.
    if (c.boucle.version_attendue() && !c.pret.load()) {
        std::scoped_lock v(c.verrou_des_recherches);
        c.recherches_retenues = std::move(demarrer);
        return;
    }
    demarrer();
}

void annoncer_les_refus(ContexteDeMaj& c)
{
    auto refus = lire_les_refus(c.dossier);
    // Picks the first refusal not yet announced, so one is told per call: with two pending, the
    // second waits for the next call.
    const auto a_dire = std::ranges::find(refus, false, &Refus::annoncee);
    if (a_dire == refus.end()) {
        return;
    }
    publier_l_etape(c, EtapeDeMaj{
                           .etape = Etape::echec,
                           .version = a_dire->version,
                           .part = std::nullopt,
                           .erreur = fmt::format("installation : la version {} n'a pas pu démarrer ({}) ; la mise à "
                                                 "jour a été annulée et la version précédente remise.",
                                                 a_dire->version, a_dire->raison),
                       });
    // `a_dire` points into `refus`, so this changes the list written next. Publishing comes first:
    // if the write fails, the refusal is told again later rather than lost.
    a_dire->annoncee = true;
    if (auto ecrit = ecrire_les_refus(c.dossier, refus); !ecrit) {
        diagnostic("maj", fmt::format("refus de {} : {}", a_dire->version, ecrit.error()));
    }
}

} // namespace quillmoor::maj

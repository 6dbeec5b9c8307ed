#pragma once

#include "maj/tache.hpp"
#include "plateforme/application.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::maj {

// A program release installed in place is on trial until it reports ready:
// started under watch by the version it replaced, which puts itself back when
// the new one ends, crashes or stays silent, and refuses that release for good.

// A release that could not start. Kept in `programmes-refuses.json` in the
// roaming data folder; `annoncee` once the page has been told.
struct Refus {
    std::string version; // canonical text
    std::string raison;
    bool annoncee = false;
    friend bool operator==(const Refus&, const Refus&) = default;
};

// The refusals on record; a missing, unreadable or malformed file is none (it
// is written whole again at the next refusal), never an obstacle to start-up.
[[nodiscard]] std::vector<Refus> lire_les_refus(const DossierDeDonnees& dossier);
// Through a temporary file and a rename.
[[nodiscard]] Resultat<void> ecrire_les_refus(const DossierDeDonnees& dossier, const std::vector<Refus>& refus);
// The refusal of `version` (compared as versions), if any.
[[nodiscard]] std::optional<Refus> refus_de(const std::vector<Refus>& refus, std::string_view version);

// Why a release that did not report ready is refused, in French.
[[nodiscard]] std::string raison_du_refus(const plateforme::IssueDuDemarrage& issue);

// At a restart: the time the new program has to report ready and the version
// it was installed as, when this process installed one that is still on
// trial; nothing otherwise.
[[nodiscard]] std::optional<plateforme::ProgrammeALEssai> essai_a_surveiller(ContexteDeMaj& c);

// At start, before anything else is done: a program started under watch that
// is not the version it was installed as (`version`: what it is) tells the
// watching process, which puts the previous one back. False: this process
// must end at once.
[[nodiscard]] bool accepter_la_version_installee(plateforme::Boucle& coquille, std::string_view version);

// Once the new program reported ready, or failed to: kept (the previous one
// removed), or undone (the previous one put back, the release refused).
void conclure_l_essai(ContexteDeMaj& c, const plateforme::IssueDuDemarrage& issue);

// An install in place starts, then ends: from its start the previous program
// kept beside the new one is this process's own (see `installation_ici`), and
// once it succeeded `version` is on trial.
void installation_commencee(ContexteDeMaj& c);
void installation_finie(ContexteDeMaj& c, const std::string& version, bool reussie);

// This program reached its ready point: it is kept, a version watching it
// start is told, and the update checks it held back start. Once per process.
void programme_pret(ContexteDeMaj& c);

// The page has reached this program's bridge but got no answer yet: a watcher
// is told that the program started, and that its start-up waits.
void page_en_attente(ContexteDeMaj& c);

// Setup: the launch check (unless `interrupteur`, see
// `demarrer_la_recherche_au_lancement`) and the watch. A program on trial
// holds both until its ready point: a release that is not what it says must
// not install another before it has been judged.
void demarrer_les_recherches(ContexteDeMaj& c, const char* interrupteur, std::chrono::milliseconds periode);

// At setup: a refusal the page has not heard of becomes an "echec" record,
// which the page shows, saying that the update could not start and was undone.
void annoncer_les_refus(ContexteDeMaj& c);

} // namespace quillmoor::maj

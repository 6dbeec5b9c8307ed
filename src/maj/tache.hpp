#pragma once

#include "commun/horloge.hpp"
#include "commun/runtime.hpp"
#include "maj/facilite.hpp"
#include "maj/maj_au_lancement.hpp"
#include "maj/marque.hpp"
#include "maj/page.hpp"
#include "plateforme/coquille.hpp"

#include <asio/awaitable.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::maj {

// Who started a run: the launch, or the watch (and the launch after a hidden restart).
enum class Mode {
    au_lancement,
    fenetre_fermee,
};

// "au lancement" or "fenetre fermee", as the diagnostic lines print it.
[[nodiscard]] std::string_view mot_du_mode(Mode mode);

// Check attempts at launch, in seconds after the run started.
inline constexpr std::array<int, 4> essais_au_lancement_s{0, 5, 15, 30};
// The stall watch of a download: a tick every 5 s; silent more than 60 s is a stall.
inline constexpr int tic_du_telechargement_s = 5;
inline constexpr int silence_maximal_s = 60;

// Durations of the update task, counted by the runtime's clock.
struct DureesDeMaj {
    // The facility's per-request time-out.
    std::chrono::milliseconds delai_par_requete{std::chrono::seconds(15)};
    // Between the "redemarre" record and the restart request.
    std::chrono::milliseconds avant_le_redemarrage{600};
    // For a newly installed program to report ready once started.
    std::chrono::milliseconds essai_du_programme{std::chrono::seconds(60)};
};

// What the update tasks and commands work with, for the life of the process.
struct ContexteDeMaj {
    // The restart and the watching process are the loop's; whether the main
    // window sits in the tray, the windows'; the records to the page, the views'.
    plateforme::Boucle& boucle;
    plateforme::Fenetres& fenetres;
    plateforme::Vues& vues;
    MajAuLancement& maj;
    // Why a restart made by the shell itself should wait, if anything should.
    std::function<std::optional<std::string_view>()> raison_d_attendre;
    FaciliteDeMaj& facilite;
    Runtime& runtime;
    // Saves the main window's placement; called on the event-loop thread.
    std::function<void()> enregistrer_la_place;
    DossierDeDonnees dossier;
    Horloge horloge = maintenant_ms;
    DureesDeMaj durees{};
    // Releases the page's own update path found, by handle.
    MajsDeLaPage page{};
    // The release this process installed in place, on trial until it starts.
    std::mutex verrou_de_l_essai{};
    std::optional<std::string> version_a_l_essai{};
    // Set as this process starts an install in place, cleared when it fails:
    // from then on the previous program kept beside the new one is this
    // process's own, and only the new program's ready point may drop it.
    std::atomic<bool> installation_ici{false};
    // This program reached its ready point; what waited for it, started once.
    std::atomic<bool> pret{false};
    std::mutex verrou_des_recherches{};
    std::function<void()> recherches_retenues{};
};

// Stores the record (or none) and emits "maj:lancement" to "main" with it; a
// failed emission is ignored: the page reads the stored value when it comes.
void publier_l_etape(ContexteDeMaj& c, std::optional<EtapeDeMaj> etape);

// The update task: checks, and when a newer release is found and nothing
// stands in the way, downloads it with progress records, installs it and
// restarts. At most one run at a time; a run started meanwhile ends at once.
[[nodiscard]] asio::awaitable<void> chercher_une_maj(ContexteDeMaj& c, Mode mode);

// Forever: waits `periode`, then runs the task in mode "fenetre fermee" when
// the main window sits closed in the tray.
[[nodiscard]] asio::awaitable<void> veiller_sur_la_maj(ContexteDeMaj& c, std::chrono::milliseconds periode);

// Downloads through `actualiseur`, abandoning once nothing has arrived for
// more than 60 s (checked every 5 s) with "plus rien n'arrive depuis {} s".
[[nodiscard]] asio::awaitable<Resultat<std::string>>
telecharger_sous_surveillance(ContexteDeMaj& c, Actualiseur& actualiseur, const MiseAJour& maj,
                              const ProgresDuTelechargement& progres);

// A failed download or install: tells the page ("echec" then none, or none
// alone when nobody is looking) and gives the run's message.
[[nodiscard]] std::string signaler_l_echec(ContexteDeMaj& c, Mode mode, std::string_view version,
                                           std::string_view detail);

// The watch period from QUILLMOOR_VEILLE_MAJ_S (`valeur`, nullptr when unset):
// decimal digits with one optional leading "+", fitting 64 bits, not zero;
// anything else gives 900 s.
[[nodiscard]] std::chrono::seconds periode_de_veille(const char* valeur);

// Setup: the launch check, unless QUILLMOOR_SANS_MAJ_AU_LANCEMENT is defined
// (`interrupteur` not nullptr, whatever its value), in mode "fenetre fermee"
// after a hidden restart; and the watch, which the switch does not stop.
void demarrer_la_recherche_au_lancement(ContexteDeMaj& c, const char* interrupteur);
void demarrer_la_veille(ContexteDeMaj& c, std::chrono::milliseconds periode);

} // namespace quillmoor::maj

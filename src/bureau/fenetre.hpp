#pragma once

#include "bureau/tenue.hpp"
#include "commun/horloge.hpp"
#include "plateforme/application.hpp"
#include "plateforme/boucle.hpp"
#include "plateforme/coquille.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace quillmoor::bureau {

// Durations of window keeping; tests pass shorter ones.
struct DureesDeFenetre {
    std::chrono::milliseconds ignorer_apres_l_entree{1000};
    std::chrono::milliseconds pas_du_plein_ecran{100};
    int essais_du_plein_ecran = 40;
    std::chrono::milliseconds apres_le_plein_ecran{1200};
    std::chrono::milliseconds secours_du_lancement{9000};
    // While something holds the launch at the fallback, how often it looks again.
    std::chrono::milliseconds reprise_du_secours{500};
    std::chrono::milliseconds fermeture_du_lancement{200};
};

// What window keeping works with.
struct Fenetrage {
    plateforme::Fenetres& fenetres;
    plateforme::Vues& vues; // the splash's window and its script
    plateforme::Boucle& boucle;
    Tenue& tenue;
    // The roaming data folder, or nothing when it cannot be resolved.
    std::function<std::optional<std::filesystem::path>()> dossier;
    DureesDeFenetre durees{};
    Horloge horloge = maintenant_ms;
    // The splash ends once per process, whoever asks first.
    std::atomic<bool> lancement_fini{false};
    // Whether the page is held by something it waits for outside it (the
    // credential store, which may be showing its unlock prompt): the fallback
    // then keeps the splash rather than show a window with nothing drawn yet.
    std::function<bool()> lancement_retenu{};
};

inline constexpr plateforme::Taille taille_d_entree{860, 640};
inline constexpr plateforme::Taille taille_minimale_principale{880, 600};
inline constexpr plateforme::Taille taille_principale_par_defaut{1100, 760};

// Not minimized, not maximized, not full-screen (a failed query counts as no).
[[nodiscard]] bool etat_normal(const plateforme::Fenetres& fenetres, std::string_view label);

// Whether one of the four corners lies in a monitor's rectangle (left and top
// edges in, right and bottom edges out).
[[nodiscard]] bool place_visible(const Place& place, const std::vector<plateforme::Moniteur>& moniteurs);

// The outer position that centres a window of logical size `taille` in the work
// area of the monitor holding it (or the primary one).
[[nodiscard]] std::optional<plateforme::Point> centrer(const plateforme::Fenetres& fenetres, std::string_view label,
                                                       double largeur_logique, double hauteur_logique);

// floating → physical integer: truncated toward zero, saturated, NaN → 0.
[[nodiscard]] std::int32_t vers_i32(double v);
[[nodiscard]] std::uint32_t vers_u32(double v);

void fenetre_principale(Fenetrage& f);
void fenetre_entree(Fenetrage& f);
void appliquer_l_entree(Fenetrage& f);
void enregistrer_la_place(Fenetrage& f);
// First step of the window-event hook.
void retenir_la_place(Fenetrage& f, const plateforme::EvenementFenetre& evenement);

// The launch splash. `ouvrir_le_lancement` is false when the window could not be made.
[[nodiscard]] bool ouvrir_le_lancement(Fenetrage& f);
void finir_le_lancement(Fenetrage& f);
// The fallback of the splash: it ends the launch, unless `lancement_retenu`
// holds it, then looks again every `reprise_du_secours`.
void secourir_le_lancement(Fenetrage& f);

} // namespace quillmoor::bureau

#pragma once

#include "commun/horloge.hpp"
#include "coquille/garde_quitter.hpp"
#include "interface/veille.hpp"
#include "maj/maj_au_lancement.hpp"
#include "maj/marque.hpp"
#include "plateforme/application.hpp"
#include "plateforme/coquille.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quillmoor::coquille {

// A quit request from the tray or the page. With unsaved settings, the page is
// asked first ("bureau:quitter"); a page that does not answer cannot keep the
// application open: a repeat 0.5 to 10 s later quits anyway.
void demander_a_quitter(plateforme::Coquille& coquille, GardeQuitter& garde, std::uint64_t maintenant_ms);

// Why a restart made by the shell itself should wait, most important first.
[[nodiscard]] std::optional<std::string_view> raison_d_attendre(const GardeQuitter& garde,
                                                                const maj::MajAuLancement& maj);

// What the interface watch asks before a hidden restart, from the update state,
// the quit guard and the hidden-restart marker.
[[nodiscard]] interface::AvantLaRelance avant_la_relance(const maj::MajAuLancement& maj, const GardeQuitter& garde,
                                                         maj::DossierDeDonnees dossier,
                                                         Horloge horloge = maintenant_ms);

// Closing the main window only hides it; other windows close.
void gerer_la_fermeture(plateforme::Fenetres& fenetres, plateforme::EvenementFenetre& evenement);

} // namespace quillmoor::coquille

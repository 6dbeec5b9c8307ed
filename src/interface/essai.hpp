#pragma once

#include "commun/runtime.hpp"
#include "interface/interface_du_lancement.hpp"
#include "plateforme/coquille.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <string_view>

namespace quillmoor::interface {

// The page of window `label` reports that it started: confirms the bundle on trial
// (only from "main", only once, only when one is on trial), deletes the older
// bundles and writes "[interface] <v> confirmee".
void confirmer_l_interface(InterfaceDuLancement& interface, std::string_view label);

struct DureesDeLEssai {
    // Seconds of visible, not minimized main window the page has to confirm.
    std::uint32_t secondes = 30;
};

// The real durations, or with `secondes` (decimal digits, not zero; nullptr:
// none) in place of the 30 seconds, which test builds read from
// QUILLMOOR_ESSAI_S so that the end-to-end run stays short.
[[nodiscard]] DureesDeLEssai durees_de_l_essai(const char* secondes = nullptr);

// The trial watch: counts the seconds the main window is visible and not minimized;
// when they reach the limit before a confirmation, refuses the version, deletes it
// and restarts the shell, which then chooses again. Ends at once when the page confirms.
// The seconds are those of `runtime`'s clock.
[[nodiscard]] asio::awaitable<void> surveiller_l_essai(InterfaceDuLancement& interface, plateforme::Boucle& boucle,
                                                       plateforme::Fenetres& fenetres, Runtime& runtime,
                                                       DureesDeLEssai durees = {});

} // namespace quillmoor::interface

#pragma once

#include "commun/horloge.hpp"
#include "maj/maj_au_lancement.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace quillmoor::maj {

// The hidden-restart marker, `redemarrage-cache` in the roaming data folder: it
// holds the wall-clock time it was written, in milliseconds since the UNIX epoch.
// A launch that finds a fresh one stays in the tray.

// The roaming data folder, or nothing when it cannot be resolved.
using DossierDeDonnees = std::function<std::optional<std::filesystem::path>()>;

inline constexpr std::uint64_t fraicheur_de_la_marque_ms = 600'000;

// Before a restart that nobody watches. A failure is written as a diagnostic
// line and the restart still goes ahead.
void poser_la_marque(const DossierDeDonnees& dossier, const Horloge& horloge);

// Deletes the marker, errors ignored (a missing one included).
void retirer_la_marque(const DossierDeDonnees& dossier);

// Once, at setup: reads and deletes the marker, and stores in `demarrage_cache`
// whether it was at most ten minutes old (or dated in the future).
bool lire_la_marque(MajAuLancement& maj, const DossierDeDonnees& dossier, const Horloge& horloge);

} // namespace quillmoor::maj

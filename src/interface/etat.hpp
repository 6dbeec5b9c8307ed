#pragma once

#include "commun/version.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::interface {

// The bundle on trial and how many launches have served it, this one included.
struct Essai {
    std::string version;
    std::uint32_t lancements = 0;
    bool operator==(const Essai&) const = default;
};

// etat.json in the interface folder. Versions are canonical texts.
struct Etat {
    std::optional<std::string> confirmee;
    std::optional<Essai> essai;
    std::vector<std::string> refusees; // in the order refused, no duplicates
    // The highest version ever confirmed here, kept when its files are gone or
    // a later one is confirmed: pages older than it never come back. Written
    // only once known; a file without it counts `confirmee` instead.
    std::optional<std::string> plus_haute_confirmee;
    bool operator==(const Etat&) const = default;
};

// A missing, unreadable or malformed file (wrong type, a key given twice, an
// `essai` without both keys) reads as the empty state, silently: the next change
// rewrites it. Keys missing from the top object mean null or empty.
[[nodiscard]] Etat lire_l_etat(const std::filesystem::path& dossier);
// The same reading of the file's text; nothing where `lire_l_etat` gives the empty state.
[[nodiscard]] std::optional<Etat> lire_le_texte_de_l_etat(std::string_view texte);

// Two-space indented JSON, keys in declaration order, no final newline, written to
// etat.json.part and renamed over etat.json, so the file is always whole. A failure
// writes "[interface] etat non ecrit : …" and nothing else happens.
void ecrire_l_etat(const std::filesystem::path& dossier, const Etat& etat);
// The text `ecrire_l_etat` writes.
[[nodiscard]] std::string texte_de_l_etat(const Etat& etat);

// The version below which no bundle is downloaded, stored or served: the
// highest confirmed so far, if any.
[[nodiscard]] std::optional<Version> plancher_des_paquets(const Etat& etat);
// Records the confirmation of `v`: confirmed now, and the floor raised to it.
void confirmer_la_version(Etat& etat, const std::string& v);

// Adds v to `refusees` once and forgets it as the trial or the confirmed version.
void refuser_la_version(Etat& etat, std::string_view v);

} // namespace quillmoor::interface

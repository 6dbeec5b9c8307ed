#pragma once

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

// Adds v to `refusees` once and forgets it as the trial or the confirmed version.
void refuser_la_version(Etat& etat, std::string_view v);

} // namespace quillmoor::interface

#pragma once

#include "commun/resultat.hpp"
#include "commun/version.hpp"
#include "interface/source_de_contenu.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::interface {

// Unpacked size allowed, counted from the sizes the entry headers declare.
inline constexpr std::uint64_t taille_depliee_maximale = 268'435'456;

// The package card, paquet.json at the root of a bundle.
struct Fiche {
    std::string version;
    std::string logiciel_minimum;
};

// A JSON object with the two texts; other keys are ignored, a duplicated key refused.
[[nodiscard]] Resultat<Fiche> lire_la_fiche(std::string_view texte);

// Pages and shells share one series of versions, the embedded pages counting
// as their shell's version: a bundle made for shells from `minimum` on is
// numbered after the shell release its pages follow, `B+N` with B at least
// `minimum` (or is `minimum` itself, as the embedded pages are). Any other
// number would rank above the pages of shells released later, and hide them.
[[nodiscard]] Resultat<void> verifier_la_serie(const Version& version, const Version& minimum);

// An interface bundle held in memory, ready to be served.
struct PaquetDeplie final : SourceDeContenu {
    PaquetDeplie() = default;
    PaquetDeplie(PaquetDeplie&& autre) noexcept;
    PaquetDeplie& operator=(PaquetDeplie&& autre) noexcept;
    ~PaquetDeplie() override = default;

    std::string fiche_version; // as written in the card
    Version fiche_minimum;
    // Key ("/assets/app.js") to bytes; HTML pages hold their rewritten text.
    std::map<std::string, std::string, std::less<>> fichiers;
    // HTML key to the hash sources of its inline scripts, in document order.
    std::map<std::string, std::vector<std::string>, std::less<>> empreintes_des_pages;
    // Hash sources of every .js and .mjs file, in byte order, duplicates kept.
    std::vector<std::string> empreintes_des_scripts;

    [[nodiscard]] const std::string* obtenir(std::string_view cle) const override;
    [[nodiscard]] std::vector<std::pair<std::string_view, std::string_view>> enumerer() const override;
    [[nodiscard]] std::vector<std::string> empreintes_pour_la_page(std::string_view cle) const override;
};

// Unpacks a gzip'd tar bundle from memory: regular files only, strict paths, the
// size limit checked before each entry's data is read, the card read and removed,
// index.html required, pages rewritten and scripts hashed. Pure computation, but
// it may take a while on a large archive: run it where blocking is allowed.
[[nodiscard]] Resultat<PaquetDeplie> deplier_le_paquet(std::span<const std::uint8_t> archive);
[[nodiscard]] Resultat<PaquetDeplie> deplier_le_paquet(std::string_view archive);

} // namespace quillmoor::interface

#include "maj/marque.hpp"

#include "commun/diagnostic.hpp"
#include "commun/fichiers.hpp"
#include "commun/texte.hpp"

#include <fmt/format.h>

#include <charconv>
#include <string>
#include <string_view>

namespace quillmoor::maj {
namespace {

constexpr std::string_view nom_de_la_marque = "redemarrage-cache";

std::optional<std::filesystem::path> chemin(const DossierDeDonnees& dossier)
{
    auto d = dossier();
    if (!d) {
        return std::nullopt;
    }
    return *d / nom_de_la_marque;
}

// Decimal digits with one optional leading "+"; anything else, or an overflow, is 0.
std::uint64_t lire_l_horodatage(std::string_view texte)
{
    texte = sans_blancs(texte);
    if (texte.starts_with('+')) {
        texte.remove_prefix(1);
    }
    std::uint64_t valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // from_chars stops at the first non-digit without an error, so "12ab" would pass as 12 if the
    // end were not compared.
    if (texte.empty() || erreur != std::errc() || fin != texte.data() + texte.size()) {
        return 0;
    }
    return valeur;
}

} // namespace

void poser_la_marque(const DossierDeDonnees& dossier, const Horloge& horloge)
{
    const auto fichier = chemin(dossier);
    if (!fichier) {
        return;
    }
    std::error_code ignoree; // a folder that cannot be made shows when writing
    std::filesystem::create_directories(fichier->parent_path(), ignoree);
    if (auto ecrit = remplacer_atomiquement(*fichier, std::to_string(horloge())); !ecrit) {
        diagnostic("maj", fmt::format("marque du redemarrage cache non posee : {}", ecrit.error()));
    }
}

void retirer_la_marque(const DossierDeDonnees& dossier)
{
    if (const auto fichier = chemin(dossier)) {
        std::error_code ignoree; // nothing to remove is the usual case
        std::filesystem::remove(*fichier, ignoree);
    }
}

bool lire_la_marque(MajAuLancement& maj, const DossierDeDonnees& dossier, const Horloge& horloge)
{
    const auto fichier = chemin(dossier);
    if (!fichier) {
        return false;
    }
    // Whatever stands at its name (a folder, a FIFO, a file that cannot be
    // read) is no marker: the launch goes on as a normal one.
    constexpr std::uintmax_t marque_maximale = 64;
    const auto texte = lire_un_fichier_ordinaire(*fichier, marque_maximale);
    if (!texte) {
        return false; // the normal case: no marker
    }
    std::error_code ignoree; // a marker that stays is read again, and is stale by then
    std::filesystem::remove(*fichier, ignoree);

    const std::uint64_t posee = lire_l_horodatage(*texte);
    const std::uint64_t maintenant = horloge();
    const std::uint64_t age = maintenant > posee ? maintenant - posee : 0;
    const bool fraiche = age <= fraicheur_de_la_marque_ms;
    maj.demarrage_cache.store(fraiche);
    return fraiche;
}

} // namespace quillmoor::maj

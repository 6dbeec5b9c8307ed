#include "fichiers.hpp"

#include "commun/base64.hpp"
#include "commun/texte.hpp"

#include <fmt/format.h>
#include <fmt/std.h>

namespace quillmoor::outils {
namespace {

namespace fs = std::filesystem;

// Signature and key files are a few lines.
constexpr std::uintmax_t taille_de_texte_maximale = 64U << 10U;

} // namespace

Resultat<std::string> lire_le_fichier(const fs::path& chemin, std::uintmax_t limite)
{
    auto contenu = quillmoor::lire_le_fichier(chemin, limite);
    if (!contenu) {
        return Echec(fmt::format("{} : {}", chemin.string(), contenu.error()));
    }
    return contenu;
}

Resultat<std::string> lire_en_base64(const fs::path& chemin)
{
    auto contenu = lire_le_fichier(chemin, taille_de_texte_maximale);
    if (!contenu) {
        return contenu;
    }
    // Both minisign files open with this line; Base64 never does.
    if (contenu->starts_with("untrusted comment:")) {
        return base64_encoder(*contenu);
    }
    return std::string(sans_blancs(*contenu));
}

Resultat<void> ecrire_d_un_coup(const fs::path& chemin, std::string_view contenu)
{
    FichierPartiel partiel(chemin);
    // Flushed and synced before the rename, so that a crash leaves the old file.
    if (auto ecrit = ecrire_durablement(partiel.chemin(), contenu); !ecrit) {
        return Echec(fmt::format("{} : {}", partiel.chemin().string(), ecrit.error()));
    }
    return renommer(partiel, chemin);
}

Resultat<void> renommer(FichierPartiel& partiel, const fs::path& destination)
{
    if (auto renomme = partiel.renommer(destination); !renomme) {
        return Echec(fmt::format("{} : {}", destination.string(), renomme.error()));
    }
    return {};
}

} // namespace quillmoor::outils

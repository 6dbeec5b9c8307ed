#include "verifier.hpp"

#include "fichiers.hpp"
#include "interface/paquet.hpp"
#include "interface/signature.hpp"

namespace quillmoor::outils {
namespace {

// The download refuses larger archives; signature and key files are a few lines.
constexpr std::uintmax_t taille_d_archive_maximale = 64U << 20U;
constexpr std::uintmax_t taille_de_texte_maximale = 64U << 10U;

} // namespace

Resultat<Bilan> verifier(const std::filesystem::path& archive, const std::filesystem::path& signature,
                         const std::filesystem::path& cle)
{
    const auto octets = lire_le_fichier(archive, taille_d_archive_maximale);
    if (!octets) {
        return Echec(octets.error());
    }
    const auto texte_signature = lire_le_fichier(signature, taille_de_texte_maximale);
    if (!texte_signature) {
        return Echec(texte_signature.error());
    }
    const auto texte_cle = lire_le_fichier(cle, taille_de_texte_maximale);
    if (!texte_cle) {
        return Echec(texte_cle.error());
    }
    if (auto r = interface::verifier_la_signature(std::string_view(*octets), *texte_signature, *texte_cle); !r) {
        return Echec(r.error());
    }
    const auto paquet = interface::deplier_le_paquet(std::string_view(*octets));
    if (!paquet) {
        return Echec(paquet.error());
    }
    Bilan bilan{paquet->fiche_version, paquet->fiche_minimum.texte(), paquet->fichiers.size(), 0};
    for (const auto& [nom, contenu] : paquet->fichiers) {
        bilan.taille += contenu.size();
    }
    return bilan;
}

} // namespace quillmoor::outils

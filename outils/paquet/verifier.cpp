/*
 * Judges signed artifacts, both for the verification commands and for publication. Files are first
 * loaded into a Pieces value, and the judging functions then work on those bytes in memory, so
 * what was verified is also what the caller goes on to use. A bundle yields a summary of its
 * contents, a program its canonical version text. The first failing step decides the error.
 */
#include "verifier.hpp"

#include "commun/version.hpp"
#include "fichiers.hpp"
#include "interface/paquet.hpp"
#include "interface/signature.hpp"
#include "maj/publication.hpp"

namespace quillmoor::outils {

Resultat<Pieces> lire_les_pieces(const std::filesystem::path& fichier, const std::filesystem::path& signature,
                                 const std::filesystem::path& cle, std::uintmax_t limite)
{
    // The artifact is read before the signature and the key, so when several are unreadable the
    // error names the artifact.
    auto octets = lire_le_fichier(fichier, limite);
    if (!octets) {
        return Echec(std::move(octets.error()));
    }
    auto texte_signature = lire_en_base64(signature);
    if (!texte_signature) {
        return Echec(std::move(texte_signature.error()));
    }
    auto texte_cle = lire_en_base64(cle);
    if (!texte_cle) {
        return Echec(std::move(texte_cle.error()));
    }
    // Moved rather than copied, as the artifact can be hundreds of mebibytes.
    return Pieces{std::move(*octets), std::move(*texte_signature), std::move(*texte_cle)};
}

Resultat<Bilan> juger_le_paquet(const Pieces& pieces)
{
    const auto commentaire = verifier_la_signature(pieces.octets, pieces.signature, pieces.cle);
    if (!commentaire) {
        return Echec(commentaire.error());
    }
    const auto paquet = interface::deplier_le_paquet(pieces.octets);
    if (!paquet) {
        return Echec(paquet.error());
    }
    // The signed comment must agree with the version on the card. This can only be checked after
    // unpacking, since the card is inside the bundle.
    if (auto prevue = interface::accepter_le_commentaire_d_interface(*commentaire, paquet->fiche_version); !prevue) {
        return Echec(prevue.error());
    }
    // taille starts at 0 and adds up the unpacked contents: files of 300 and 200 bytes give 500,
    // whatever the archive's own size.
    Bilan bilan{paquet->fiche_version, paquet->fiche_minimum.texte(), paquet->fichiers.size(), 0};
    for (const auto& [nom, contenu] : paquet->fichiers) {
        bilan.taille += contenu.size();
    }
    return bilan;
}

Resultat<void> verifier_la_version_portee(std::string_view octets, std::string_view plateforme,
                                          std::string_view version)
{
    // An installer carries the program compressed: only a program file is read.
    if (!plateforme.starts_with("linux-")) {
        // Success here means "not examined": for a key such as "windows-x86_64" the version rests
        // on the signature check in juger_le_programme alone.
        return {};
    }
    return maj::verifier_la_version_du_programme(octets, version);
}

Resultat<std::string> juger_le_programme(const Pieces& pieces, std::string_view plateforme, std::string_view version)
{
    // This check comes first because the last line dereferences the parsed version without a test,
    // relying on an unreadable one having been refused here.
    if (auto r = maj::verifier_le_programme_publie(pieces.octets, pieces.signature, pieces.cle, plateforme, version);
        !r) {
        return Echec(std::move(r.error()));
    }
    if (auto r = verifier_la_version_portee(pieces.octets, plateforme, version); !r) {
        return Echec(std::move(r.error()));
    }
    // Readable: the check above refuses a version that is not.
    return lire_la_version(version)->texte();
}

Resultat<Bilan> verifier(const std::filesystem::path& archive, const std::filesystem::path& signature,
                         const std::filesystem::path& cle)
{
    const auto pieces = lire_les_pieces(archive, signature, cle, taille_d_archive_maximale);
    if (!pieces) {
        return Echec(pieces.error());
    }
    return juger_le_paquet(*pieces);
}

Resultat<std::string> verifier_le_programme(const std::filesystem::path& fichier,
                                            const std::filesystem::path& signature, const std::filesystem::path& cle,
                                            std::string_view plateforme, std::string_view version)
{
    // The program limit applies, eight times that of a bundle.
    const auto pieces = lire_les_pieces(fichier, signature, cle, taille_de_programme_maximale);
    if (!pieces) {
        return Echec(pieces.error());
    }
    return juger_le_programme(*pieces, plateforme, version);
}

} // namespace quillmoor::outils

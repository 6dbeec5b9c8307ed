/*
 * Fetches a release document, downloads the file it names and hands the checked bytes to the
 * installer. The facility validates its settings and makes an updater. The caller then takes the
 * release found by the check to the download, and the resulting bytes to the install. Download and
 * install both pass through the same acceptance check, so bytes that sat with the caller are
 * judged again before they replace anything. Each transfer keeps its buffers and flags on the
 * stack, and its receiving callback stops it by setting a flag and returning false.
 */
#include "maj/facilite.hpp"

#include "commun/base64.hpp"
#include "maj/document.hpp"
#include "maj/publication.hpp"
#include "plateforme/requete_http.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace quillmoor::maj {
namespace {

using plateforme::ReponseHttp;
using plateforme::RequeteHttp;

// The whole value must be a decimal number that fits in 64 bits: "1024" gives 1024, while "1024
// bytes", an empty value or an overflow gives nothing. The result only feeds the progress display;
// the size limit counts the bytes received.
std::optional<std::uint64_t> taille_annoncee(const ReponseHttp& tete)
{
    for (const auto& [nom, valeur] : tete.entetes) {
        if (!plateforme::http::egal_sans_casse(nom, "Content-Length")) {
            continue;
        }
        std::uint64_t taille = 0;
        const auto [fin, erreur] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), taille);
        if (erreur == std::errc() && fin == valeur.data() + valeur.size() && !valeur.empty()) {
            return taille;
        }
        // The first Content-Length decides: when it is malformed, later ones are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> obstacle_de(const plateforme::Installateur& installateur)
{
    const auto obstacle = installateur.obstacle();
    return obstacle ? std::optional(texte_de_l_obstacle(*obstacle)) : std::nullopt;
}

} // namespace

std::string texte_de_l_obstacle(const plateforme::Obstacle& obstacle)
{
    using plateforme::Empechement;
    switch (obstacle.empechement) {
    // Leaves the switch for the sentence at the end, which also answers a value outside the
    // enumeration.
    case Empechement::programme_introuvable: break;
    case Empechement::gestionnaire_de_paquets:
        return "Quillmoor a été installé par le gestionnaire de paquets : mettez-le à jour avec lui.";
    case Empechement::dossier_non_inscriptible:
        return fmt::format("Quillmoor ne peut pas se mettre à jour : il ne peut pas écrire dans {} ({}).",
                           obstacle.chemin, obstacle.raison);
    case Empechement::programme_fige:
        return fmt::format("Quillmoor ne peut pas se mettre à jour : son programme {} ne peut pas être remplacé ({}).",
                           obstacle.chemin, obstacle.raison);
    }
    return "Quillmoor ne retrouve pas son propre programme : installez la nouvelle version vous-même.";
}

// Settings are copied and the platform name is read once, but the client, the installer and the
// clock are held by reference and must outlive the updater.
Actualiseur::Actualiseur(plateforme::ClientHttp& http, plateforme::Installateur& installateur,
                         const ReglagesDeMaj& reglages, std::chrono::milliseconds delai_par_requete, const Temps& temps)
    : http_(http), installateur_(installateur), reglages_(reglages), plateforme_(installateur.plateforme()),
      delai_(delai_par_requete), temps_(temps)
{
}

Resultat<std::optional<MiseAJour>> Actualiseur::verifier()
{
    RequeteHttp requete;
    requete.url = reglages_.point_d_acces;
    requete.entetes = {{"Accept", "application/json"}};
    // A document: read as the server meant it, compressed or not.
    requete.decoder = true;
    // The same limit covers the connection and the whole exchange, unlike the file's transfer,
    // which limits the connection alone.
    requete.delai_de_connexion = delai_;
    requete.delai_total = delai_;
    std::string corps;
    bool trop_gros = false;
    SurveillanceDuRythme rythme(reglages_.rythme, temps_);
    bool trop_lent = false;
    auto reponse = http_.envoyer(requete, [&](std::string_view morceau) {
        // Tested before appending, so the buffer never exceeds the limit: a document of exactly 1
        // MiB passes, one more byte stops the transfer.
        if (corps.size() + morceau.size() > taille_maximale_du_document) {
            trop_gros = true;
            return false;
        }
        if (!rythme.recevoir(morceau.size())) {
            trop_lent = true;
            return false;
        }
        corps.append(morceau);
        return true;
    });
    // The flags are read before the client's result, because a transfer stopped by the callback
    // would otherwise be reported without its real reason.
    if (trop_gros) {
        return Echec("document de version trop gros");
    }
    if (trop_lent) {
        return Echec(fmt::format("document de version {}", rythme.raison()));
    }
    if (!reponse) {
        return Echec(reponse.error());
    }
    // A success holding nothing, which callers can tell from a failed check.
    if (reponse->statut == 204) {
        return std::optional<MiseAJour>{};
    }
    if (reponse->statut != 200) {
        return Echec(fmt::format("reponse HTTP {} du document de version", reponse->statut));
    }
    return lire_le_document_de_version(corps, plateforme_, reglages_.version_courante);
}

Resultat<std::string> Actualiseur::telecharger(const MiseAJour& maj, const ProgresDuTelechargement& progres,
                                               const std::atomic<bool>* annulation)
{
    if (auto raison = obstacle_de(installateur_)) {
        return Echec(std::move(*raison));
    }
    // The address comes from outside; the signature protects the content, this the transport.
    if (!maj.url.starts_with("https://")) {
        return Echec(fmt::format("adresse de telechargement refusee : {}", maj.url));
    }
    auto recu = recevoir_le_fichier(maj, progres, annulation, false);
    if (!recu) {
        return Echec(std::move(recu.error()));
    }
    // A failure is kept rather than returned at once, since a content encoding may explain it and
    // a second transfer may settle it.
    auto verifie = accepter(maj, recu->octets);
    // The bytes as sent are what the publisher signed when a store labels the
    // file itself with an encoding; a server that compresses it once more sends
    // the signed bytes encoded, and only the decoded body verifies. The second
    // transfer reports no progress: the first one already filled the bar.
    if (!verifie && recu->encode) {
        auto decode = recevoir_le_fichier(
            maj, [](std::uint64_t, std::optional<std::uint64_t>) {}, annulation, true);
        if (decode && accepter(maj, decode->octets)) {
            return std::move(decode->octets);
        }
    }
    // The error given is that of the first check, even when the second transfer was tried and
    // failed in its own way.
    if (!verifie) {
        return Echec(verifie.error());
    }
    // The bytes are a member of the result, not a local variable, so without the explicit move up
    // to 512 MiB would be copied.
    return std::move(recu->octets);
}

Resultat<Actualiseur::FichierRecu> Actualiseur::recevoir_le_fichier(const MiseAJour& maj,
                                                                    const ProgresDuTelechargement& progres,
                                                                    const std::atomic<bool>* annulation, bool decoder)
{
    RequeteHttp requete;
    requete.url = maj.url;
    requete.decoder = decoder;
    // No limit on the whole transfer: a large file on a slow line is no fault,
    // and the caller abandons a transfer that stalls.
    requete.delai_de_connexion = delai_;
    long statut = 0;
    std::optional<std::uint64_t> total;
    FichierRecu recu;
    // The head must be handled before the body: the receiving callback relies on the status and
    // total stored here. These locals are captured by reference, which holds because the send call
    // blocks until the transfer ends.
    requete.a_l_entete = [&](const ReponseHttp& tete) {
        statut = tete.statut;
        total = taille_annoncee(tete);
        recu.encode = plateforme::http::corps_encode(tete);
        if (statut == 200) {
            progres(0, total); // the download has started
        }
    };
    bool refuse = false;
    bool trop_gros = false;
    SurveillanceDuRythme rythme(reglages_.rythme, temps_);
    bool trop_lent = false;
    auto reponse = http_.envoyer(
        requete,
        [&](std::string_view morceau) {
            // The body of an error answer is dropped at its first piece, so it neither fills the
            // buffer nor moves the progress. An error answer without a body never gets here and is
            // caught by the status test at the end.
            if (statut != 200) {
                refuse = true;
                return false;
            }
            if (recu.octets.size() + morceau.size() > taille_maximale_du_fichier) {
                trop_gros = true;
                return false;
            }
            if (!rythme.recevoir(morceau.size())) {
                trop_lent = true;
                return false;
            }
            recu.octets.append(morceau);
            // Reports the length of this piece, not a running sum: pieces of 1000 and 500 bytes
            // give calls with 0, 1000 and 500, which the receiver adds up.
            progres(morceau.size(), total);
            return true;
        },
        annulation);
    if (refuse) {
        return Echec(fmt::format("reponse HTTP {} au telechargement", statut));
    }
    if (trop_gros) {
        return Echec("fichier trop gros");
    }
    if (trop_lent) {
        return Echec(rythme.raison());
    }
    if (!reponse) {
        return Echec(reponse.error());
    }
    if (reponse->statut != 200) {
        return Echec(fmt::format("reponse HTTP {} au telechargement", reponse->statut));
    }
    return recu;
}

Resultat<void> Actualiseur::installer(const MiseAJour& maj, std::string_view octets)
{
    // Asked again here, as the obstacle may have appeared since the download.
    if (auto raison = obstacle_de(installateur_)) {
        return Echec(std::move(*raison));
    }
    // Whoever hands the bytes over, only what the key signed as this very
    // release, and this machine can run, replaces the program.
    if (auto verifie = accepter(maj, octets); !verifie) {
        return verifie;
    }
    return installateur_.remplacer(octets);
}

// The signature and the version come from the release document, the key and the platform from this
// updater, so a document cannot choose what it is checked against.
Resultat<void> Actualiseur::accepter(const MiseAJour& maj, std::string_view octets) const
{
    return verifier_le_programme_publie(octets, maj.signature, reglages_.cle_publique, plateforme_, maj.version);
}

FaciliteDeMaj::FaciliteDeMaj(plateforme::ClientHttp& http, plateforme::Installateur& installateur,
                             ReglagesDeMaj reglages)
    : http_(http), installateur_(installateur), reglages_(std::move(reglages))
{
}

// Asks the installer at each call; nothing is cached.
std::optional<std::string> FaciliteDeMaj::obstacle() const
{
    return obstacle_de(installateur_);
}

// This and the next two calls go straight to the installer, which holds the trial's state; the
// facility keeps none.
bool FaciliteDeMaj::programme_a_l_essai() const
{
    return installateur_.programme_a_l_essai();
}

Resultat<void> FaciliteDeMaj::garder_le_programme()
{
    return installateur_.garder_le_programme();
}

Resultat<void> FaciliteDeMaj::revenir_au_precedent()
{
    return installateur_.revenir_au_precedent();
}

// Settings are checked here rather than in the constructor, so a bad address or key prevents
// updates but leaves the obstacle and trial calls usable.
Resultat<std::unique_ptr<Actualiseur>> FaciliteDeMaj::preparer(std::chrono::milliseconds delai_par_requete,
                                                               const Temps& temps)
{
    if (!reglages_.point_d_acces.starts_with("https://")) {
        return Echec(fmt::format("point d'acces invalide : {}", reglages_.point_d_acces));
    }
    // Decoded only to find out early whether it is valid Base64; the updater receives the encoded
    // text.
    if (auto cle = base64_decoder(reglages_.cle_publique); !cle) {
        return Echec(fmt::format("cle de mise a jour illisible : {}", cle.error()));
    }
    // The updater has its own copy of the settings and does not refer back to this facility.
    return std::make_unique<Actualiseur>(http_, installateur_, reglages_, delai_par_requete, temps);
}

} // namespace quillmoor::maj

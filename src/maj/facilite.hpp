#pragma once

#include "commun/resultat.hpp"
#include "commun/rythme.hpp"
#include "plateforme/http.hpp"
#include "plateforme/installateur.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::maj {

// A release newer than the running program, as its release document announces it.
struct MiseAJour {
    std::string version;          // as the document gives it
    std::string version_courante; // of the running program
    std::optional<std::string> notes;
    std::optional<std::string> date;
    std::string document;  // the whole release document, as received
    std::string url;       // of this platform's file
    std::string signature; // Base64 of its minisign signature file
};

// Called for each piece of the download: its length and the size the server
// announced (nothing when it announced none); first once with length 0 as soon
// as the answer's head has arrived.
using ProgresDuTelechargement = std::function<void(std::uint64_t longueur, std::optional<std::uint64_t> total)>;

struct ReglagesDeMaj {
    std::string point_d_acces;    // https address of the release document
    std::string cle_publique;     // Base64 of the minisign public-key file
    std::string version_courante; // of the running program
    // The pace below which the document's or the file's download is abandoned.
    RythmeMinimal rythme = rythme_des_telechargements;
};

// The release document holds 1 MiB at most; a release's file 512 MiB, whole in memory.
inline constexpr std::size_t taille_maximale_du_document = std::size_t{1024} * 1024;
inline constexpr std::uint64_t taille_maximale_du_fichier = 512ULL * 1024U * 1024U;

// The obstacle in words for the user.
[[nodiscard]] std::string texte_de_l_obstacle(const plateforme::Obstacle& obstacle);

// An updater prepared with its per-request time-out. Every call blocks: callers
// run them on the blocking pool. Several threads may use one updater at once.
//
// The release document comes over HTTPS (status 204: no release); a release's
// file is downloaded whole in memory (an https address only) and verified with
// the key. A release is accepted only when its signature's verified comment
// names this platform and that very version, and the file is a program for
// this machine (`verifier_le_programme_publie`). Nothing is downloaded or
// installed while the installer has an obstacle.
//
// Error texts besides the HTTP client's, the document reader's, the release
// check's and the installer's:
//   "reponse HTTP {} du document de version"
//   "document de version trop gros"
//   "adresse de telechargement refusee : {}" not https
//   "reponse HTTP {} au telechargement"
//   "fichier trop gros"
class Actualiseur {
public:
    // The pace of its downloads is judged by `temps`.
    Actualiseur(plateforme::ClientHttp& http, plateforme::Installateur& installateur, const ReglagesDeMaj& reglages,
                std::chrono::milliseconds delai_par_requete, const Temps& temps);
    Actualiseur(const Actualiseur&) = delete;
    Actualiseur& operator=(const Actualiseur&) = delete;
    ~Actualiseur() = default;

    // A newer release, nothing when there is none, or why the check failed.
    [[nodiscard]] Resultat<std::optional<MiseAJour>> verifier();

    // The release's file, verified as the release it claims to be. Refused at
    // once when the installer has an obstacle. `annulation`, when given, is
    // polled: setting it ends the download with an error.
    [[nodiscard]] Resultat<std::string> telecharger(const MiseAJour& maj, const ProgresDuTelechargement& progres,
                                                    const std::atomic<bool>* annulation = nullptr);

    // Installs downloaded bytes, checking them again first as above. An
    // in-place install replaces the program's file and returns: the caller then
    // asks for the restart (`Coquille::redemarrer`).
    [[nodiscard]] Resultat<void> installer(const MiseAJour& maj, std::string_view octets);

private:
    struct FichierRecu {
        std::string octets;
        bool encode = false; // labelled with a Content-Encoding
    };

    [[nodiscard]] Resultat<void> accepter(const MiseAJour& maj, std::string_view octets) const;
    // One transfer of the release's file, as sent or decoded.
    [[nodiscard]] Resultat<FichierRecu> recevoir_le_fichier(const MiseAJour& maj,
                                                            const ProgresDuTelechargement& progres,
                                                            const std::atomic<bool>* annulation, bool decoder);

    plateforme::ClientHttp& http_;
    plateforme::Installateur& installateur_;
    const ReglagesDeMaj reglages_;
    const std::string plateforme_;
    const std::chrono::milliseconds delai_;
    const Temps& temps_;
};

// The application-update facility: release document at the configured
// endpoint, files signed with the configured key, installed by the platform's
// installer. Several threads may use it at once.
class FaciliteDeMaj {
public:
    FaciliteDeMaj(plateforme::ClientHttp& http, plateforme::Installateur& installateur, ReglagesDeMaj reglages);
    FaciliteDeMaj(const FaciliteDeMaj&) = delete;
    FaciliteDeMaj& operator=(const FaciliteDeMaj&) = delete;
    ~FaciliteDeMaj() = default;

    // Why this installation cannot replace its own program, in words for the
    // user, or nothing. Decided before any download: a release that cannot be
    // installed is never fetched.
    [[nodiscard]] std::optional<std::string> obstacle() const;

    // The program on trial after an install in place (see `Installateur`).
    [[nodiscard]] bool programme_a_l_essai() const;
    [[nodiscard]] Resultat<void> garder_le_programme();
    [[nodiscard]] Resultat<void> revenir_au_precedent();

    // An updater whose requests each last at most `delai_par_requete`, or why
    // none can be made. Errors:
    //   "point d'acces invalide : {}"
    //   "cle de mise a jour illisible : {}"
    [[nodiscard]] Resultat<std::unique_ptr<Actualiseur>> preparer(std::chrono::milliseconds delai_par_requete,
                                                                  const Temps& temps);

private:
    plateforme::ClientHttp& http_;
    plateforme::Installateur& installateur_;
    const ReglagesDeMaj reglages_;
};

} // namespace quillmoor::maj

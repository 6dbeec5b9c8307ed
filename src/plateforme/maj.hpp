#pragma once

#include "commun/resultat.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme {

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

// An updater prepared with its per-request time-out. Every call blocks: callers
// run them on the blocking pool. Several threads may use one updater at once.
class Actualiseur {
public:
    Actualiseur() = default;
    Actualiseur(const Actualiseur&) = delete;
    Actualiseur& operator=(const Actualiseur&) = delete;
    virtual ~Actualiseur() = default;

    // A newer release, nothing when there is none, or why the check failed.
    [[nodiscard]] virtual Resultat<std::optional<MiseAJour>> verifier() = 0;

    // The release's file, verified as the release it claims to be: signed with
    // the update key as this platform's program of that version, and a program
    // this machine can run. Refused at once when the facility has an obstacle.
    // `annulation`, when given, is polled: setting it ends the download with an error.
    [[nodiscard]] virtual Resultat<std::string> telecharger(const MiseAJour& maj,
                                                            const ProgresDuTelechargement& progres,
                                                            const std::atomic<bool>* annulation = nullptr) = 0;

    // Installs downloaded bytes, checking them again first as above. An
    // in-place install replaces the program's file and returns: the caller then
    // asks for the restart (`Coquille::redemarrer`). An installer-based one may
    // end the process instead of returning.
    [[nodiscard]] virtual Resultat<void> installer(const MiseAJour& maj, std::string_view octets) = 0;
};

// The application-update facility: release document at the configured
// endpoint, files signed with the configured key.
class FaciliteDeMaj {
public:
    FaciliteDeMaj() = default;
    FaciliteDeMaj(const FaciliteDeMaj&) = delete;
    FaciliteDeMaj& operator=(const FaciliteDeMaj&) = delete;
    virtual ~FaciliteDeMaj() = default;

    // Why this installation cannot replace its own program (installed by the
    // system's package manager, a folder it cannot write), in words for the
    // user, or nothing. Decided before any download: a release that cannot be
    // installed is never fetched.
    [[nodiscard]] virtual std::optional<std::string> obstacle() const = 0;

    // An install in place keeps the previous program until the new one has
    // proved itself: whether one is kept, keeping the new one for good (the
    // previous is removed), or putting the previous one back in its place.
    [[nodiscard]] virtual bool programme_a_l_essai() const { return false; }
    [[nodiscard]] virtual Resultat<void> garder_le_programme() { return {}; }
    [[nodiscard]] virtual Resultat<void> revenir_au_precedent() { return Echec("aucune version precedente"); }

    // An updater whose requests each last at most `delai_par_requete`, or why
    // none can be made (an unusable endpoint or key).
    [[nodiscard]] virtual Resultat<std::unique_ptr<Actualiseur>>
    preparer(std::chrono::milliseconds delai_par_requete) = 0;
};

} // namespace quillmoor::plateforme

#pragma once

// The sign-in token in the system's credential store, with the old plain file
// `token.dat` read as a fallback and moved into the store; the onboarding flag.
// Every operation blocks on the store or the disk: callers run them on the
// blocking pool, except the two onboarding ones (small local files).
#include "commun/resultat.hpp"
#include "plateforme/coffre.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::bureau {

// The store's limit, enforced here so every platform refuses the same tokens:
// 2560 bytes once encoded in UTF-16 (1280 code units).
inline constexpr std::size_t limite_du_coffre_en_octets = 2560;

// The roaming data folder of the application (see `dossier_itinerant`), created
// with its parents when nothing exists at that path yet. "APPDATA indéfini" when
// APPDATA is set to a relative path or no folder can be had; "mkdir: {}" when
// creating it fails.
[[nodiscard]] Resultat<std::filesystem::path> dossier_des_donnees(std::string_view identifiant);

// The entry of the token: service = the application identifier, user "default".
// Touches no store; fails only on an empty name.
[[nodiscard]] Resultat<plateforme::EntreeDuTrousseau> entree_du_trousseau(std::string_view service,
                                                                          std::string_view utilisateur);

// Size of the text in UTF-16 code units (text taken as valid UTF-8).
[[nodiscard]] std::size_t unites_utf16(std::string_view texte);

// Where the token is kept, for the diagnostic report: never the token itself.
enum class LieuDuJeton {
    coffre,       // the credential store holds it
    fichier,      // only the old plain file does, not yet moved into the store
    aucun,        // none is kept
    indisponible, // the store cannot be read (locked, absent): see `erreur`
};
struct OuEstLeJeton {
    LieuDuJeton lieu = LieuDuJeton::aucun;
    std::optional<std::string> erreur; // the store's error text
};
// Reads the store and the old file, moves nothing and creates nothing.
[[nodiscard]] OuEstLeJeton ou_est_le_jeton(plateforme::Coffre& coffre, std::string_view identifiant);

// The token kept for `identifiant`, or nothing. Never fails: every store or
// file failure ends up as no token.
[[nodiscard]] std::optional<std::string> lire_le_jeton(plateforme::Coffre& coffre, std::string_view identifiant);

struct LectureDuJeton {
    std::optional<std::string> jeton;
    // The store's error text when it could not be read, whatever the old file gave.
    std::optional<std::string> panne;
};
// The same, telling also why the store could not be read.
[[nodiscard]] LectureDuJeton lire_le_jeton_et_la_panne(plateforme::Coffre& coffre, std::string_view identifiant);
// Stores the token as given; the store's error text on failure.
[[nodiscard]] Resultat<void> enregistrer_le_jeton(plateforme::Coffre& coffre, std::string_view identifiant,
                                                  std::string_view jeton);
[[nodiscard]] Resultat<void> effacer_le_jeton(plateforme::Coffre& coffre, std::string_view identifiant);

[[nodiscard]] Resultat<bool> onboarding_fait(std::string_view identifiant);
[[nodiscard]] Resultat<void> regler_l_onboarding(std::string_view identifiant, bool fait);

} // namespace quillmoor::bureau

#pragma once

#include "commun/resultat.hpp"
#include "plateforme/coquille.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::coquille {

struct EntreesDuProcessus;

// Fixed for the life of the process; built once before anything else.
struct Configuration {
    std::string nom_du_produit;
    std::string version; // canonical semantic version
    std::string identifiant;
    std::string origine;      // "https://host[:port]", no trailing slash (the effective one)
    std::string domaine;      // host of the origin
    std::string cle_publique; // Base64 of the minisign public-key file
    std::string discord_app_id;
    std::string invitation_discord;
    std::string schema_des_liens; // deep-link scheme
    std::string nom_au_demarrage; // start-with-the-system entry
    plateforme::ConfigurationFenetre fenetre_principale;
    // Hosts besides the service's own that the page may open in the browser.
    std::vector<std::string> hotes_externes;
    std::string origine_des_paiements; // the only origin allowed in frames
    bool automatisation = false;       // test profile: WebDriver, console to stdout
};

// The test builds' override of the service origin, QUILLMOOR_ORIGINE_DE_TEST,
// so that an end-to-end run can talk to a service on a port of its own:
// "https://host[:port]", or "http://" to 127.0.0.1 or localhost only; no path,
// no user, nothing after the port.
[[nodiscard]] Resultat<std::string> lire_l_origine_de_test(std::string_view texte);

// The origin in effect: `surcharge` (the variable's value, or null) when the
// build allows automation and it is valid; the built-in one otherwise, with a
// diagnostic when an override was refused.
[[nodiscard]] std::string origine_effective(std::string_view integree, const char* surcharge, bool automatisation);

// Checks the deployment values baked into the build and derives the rest,
// with the test builds' overrides among `entrees`.
[[nodiscard]] Resultat<Configuration> construire_la_configuration(const EntreesDuProcessus& entrees);

} // namespace quillmoor::coquille

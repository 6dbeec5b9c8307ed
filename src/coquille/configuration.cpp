#include "coquille/configuration.hpp"

#include "commun/diagnostic.hpp"
#include "commun/systeme.hpp"
#include "commun/version.hpp"
#include "coquille/entrees.hpp"
#include "coquille/valeurs_construites.hpp"
#include "maj/publication.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillmoor::coquille {
namespace {

// "https://host" or "https://host:port", nothing else: every rule built on the
// origin (policy, scopes, links) relies on this form. `http_local`: the test
// override may also be plain http, to this machine only.
Resultat<std::string> domaine_de(std::string_view origine, bool http_local)
{
    constexpr std::string_view prefixe = "https://";
    constexpr std::string_view prefixe_http = "http://";
    const bool en_http = http_local && origine.starts_with(prefixe_http);
    if (!origine.starts_with(prefixe) && !en_http) {
        return Echec(fmt::format("origine sans https:// : {}", origine));
    }
    std::string_view reste = origine.substr(en_http ? prefixe_http.size() : prefixe.size());
    if (reste.empty() || reste.find_first_of("/?#@ \t\r\n\\") != std::string_view::npos) {
        return Echec(fmt::format("origine invalide (rien d'autre que l'hote et le port) : {}", origine));
    }
    const auto deux_points = reste.rfind(':');
    std::string_view hote = reste;
    // The colons of a bracketed IPv6 address such as "[::1]" do not announce a port, so with a "]"
    // the whole rest is kept as the host.
    if (deux_points != std::string_view::npos && reste.find(']') == std::string_view::npos) {
        hote = reste.substr(0, deux_points);
        const std::string_view port = reste.substr(deux_points + 1);
        // Digits only and five at most: std::stoi below can then neither throw nor overflow, its
        // largest input being 99999.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
            return Echec(fmt::format("port invalide : {}", origine));
        }
        if (const int numero = std::stoi(std::string(port)); http_local && (numero == 0 || numero > 65535)) {
            return Echec(fmt::format("port invalide : {}", origine));
        }
    }
    if (hote.empty()) {
        return Echec(fmt::format("origine invalide : {}", origine));
    }
    // An override's host is held to letters, digits, "-" and ".", which also rules out bracketed
    // addresses.
    if (http_local) {
        const bool nom_simple = std::ranges::all_of(hote, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        });
        if (!nom_simple) {
            return Echec(fmt::format("hote invalide : {}", origine));
        }
    }
    if (en_http && hote != "127.0.0.1" && hote != "localhost") {
        return Echec(fmt::format("http:// seulement pour 127.0.0.1 ou localhost : {}", origine));
    }
    return std::string(hote);
}

} // namespace

// Gives back the whole text, scheme and port included, and not the host that was checked; the
// caller works the host out again from it.
Resultat<std::string> lire_l_origine_de_test(std::string_view texte)
{
    auto domaine = domaine_de(texte, true);
    if (!domaine) {
        return Echec(domaine.error());
    }
    return std::string(texte);
}

std::string origine_effective(std::string_view integree, const char* surcharge, bool automatisation)
{
    // Outside test builds the variable is not even looked at: nothing in the
    // environment can point a user's copy at another service.
    if (!automatisation || surcharge == nullptr) {
        return std::string(integree);
    }
    auto lue = lire_l_origine_de_test(surcharge);
    if (!lue) {
        diagnostic("coquille", fmt::format("QUILLMOOR_ORIGINE_DE_TEST ignoree ({}), origine integree gardee : {}",
                                           lue.error(), integree));
        return std::string(integree);
    }
    return std::move(*lue);
}

Resultat<Configuration> construire_la_configuration(const EntreesDuProcessus& entrees)
{
    Configuration c;
    c.nom_du_produit = "Quillmoor";
    // Read from the mark, which the release tool checks in the file.
    static_assert(std::string_view(construit::marque_de_version).starts_with(maj::marque_de_version));
    c.version = std::string(std::string_view(construit::marque_de_version).substr(maj::marque_de_version.size()));
    if constexpr (construit::automatisation) {
        // Test builds only: lets an end-to-end run start a copy of the program as an
        // older version that updates itself. Taken out of the environment, so that
        // the program started again by the update reports its own built-in version.
        if (entrees.version_de_test) {
            const auto lue = lire_la_version(*entrees.version_de_test);
            if (!lue) {
                return Echec(fmt::format("QUILLMOOR_VERSION_DE_TEST : {}", lue.error()));
            }
            c.version = lue->texte();
            systeme::fixer_la_variable("QUILLMOOR_VERSION_DE_TEST", nullptr);
        }
    }
    c.identifiant = "fr.brenvik.dashboard";
    c.origine = construit::origine;
    auto domaine = domaine_de(c.origine, false);
    if (!domaine) {
        return Echec(domaine.error());
    }
    c.origine = origine_effective(c.origine, valeur_ou_nul(entrees.origine_de_test), construit::automatisation);
    domaine = domaine_de(c.origine, c.origine != construit::origine);
    if (!domaine) {
        return Echec(domaine.error());
    }
    c.domaine = std::move(*domaine);
    c.cle_publique = construit::cle_publique;
    if (c.cle_publique.empty()) {
        return Echec("cle publique absente");
    }
    c.discord_app_id = construit::discord_app_id;
    c.invitation_discord = construit::invitation_discord;
    c.schema_des_liens = "brenvik";
    c.nom_au_demarrage = "Quillmoor";
    c.fenetre_principale = plateforme::ConfigurationFenetre{
        .label = "main",
        .contenu = "index.html",
        .titre = "Quillmoor",
        .largeur = 860,
        .hauteur = 640,
        .largeur_min = 860,
        .hauteur_min = 640,
        .largeur_max = 860,
        .hauteur_max = 640,
        .visible = false,
    };
    c.hotes_externes = {"discord.com", "checkout.stripe.com", "billing.stripe.com"};
    c.origine_des_paiements = "https://hooks.stripe.com";
    c.automatisation = construit::automatisation;
    return c;
}

} // namespace quillmoor::coquille

#include "coquille/configuration.hpp"

#include "commun/version.hpp"
#include "coquille/valeurs_construites.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace quillmoor {
namespace {

// "https://host" or "https://host:port", nothing else: every rule built on the
// origin (policy, scopes, links) relies on this form.
Resultat<std::string> domaine_de(std::string_view origine)
{
    constexpr std::string_view prefixe = "https://";
    if (!origine.starts_with(prefixe)) {
        return Echec(fmt::format("origine sans https:// : {}", origine));
    }
    std::string_view reste = origine.substr(prefixe.size());
    if (reste.empty() || reste.find_first_of("/?#@ \t\r\n\\") != std::string_view::npos) {
        return Echec(fmt::format("origine invalide : {}", origine));
    }
    const auto deux_points = reste.rfind(':');
    std::string_view hote = reste;
    if (deux_points != std::string_view::npos && reste.find(']') == std::string_view::npos) {
        hote = reste.substr(0, deux_points);
        const std::string_view port = reste.substr(deux_points + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
            return Echec(fmt::format("port invalide : {}", origine));
        }
    }
    if (hote.empty()) {
        return Echec(fmt::format("origine invalide : {}", origine));
    }
    return std::string(hote);
}

} // namespace

Resultat<Configuration> construire_la_configuration()
{
    Configuration c;
    c.nom_du_produit = "Quillmoor";
    c.version = construit::version;
    if constexpr (construit::automatisation) {
        // Test builds only: lets an end-to-end run start a copy of the program as an
        // older version that updates itself. Taken out of the environment, so that
        // the program started again by the update reports its own built-in version.
        if (const char* essai = std::getenv("QUILLMOOR_VERSION_DE_TEST"); essai != nullptr) {
            const auto lue = lire_la_version(essai);
            if (!lue) {
                return Echec(fmt::format("QUILLMOOR_VERSION_DE_TEST : {}", lue.error()));
            }
            c.version = lue->texte();
            ::unsetenv("QUILLMOOR_VERSION_DE_TEST");
        }
    }
    c.identifiant = "fr.brenvik.dashboard";
    c.origine = construit::origine;
    auto domaine = domaine_de(c.origine);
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

} // namespace quillmoor

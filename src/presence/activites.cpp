/*
 * Builds the activities sent to Discord from two sources. The page status has its lines normalised
 * when statut_discord stores it, so activite_de_presence copies them as they are. A direct call
 * takes two steps: lire_la_charge_rpc checks the JSON types, then activite_rpc leaves out blank
 * members and incomplete buttons. The functions keep no state, and the current time comes in as an
 * argument.
 */
#include "presence/activites.hpp"

#include "commun/texte.hpp"
#include "pont/arguments.hpp"
#include "presence/lignes.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillmoor::presence {
namespace {

// Blankness is judged on the trimmed text, but the member comes back untrimmed: " a " stays " a ",
// while a text of two spaces becomes absent.
std::optional<std::string> utilise(const std::optional<std::string>& membre)
{
    if (!membre || sans_blancs_unicode(*membre).empty()) {
        return std::nullopt;
    }
    return membre;
}

} // namespace

std::optional<std::int64_t> secondes_depuis_l_epoque(std::chrono::system_clock::time_point instant)
{
    const auto depuis = instant.time_since_epoch();
    // This test must precede the cast, which truncates toward zero: an instant 500 ms before the
    // epoch would otherwise give 0 and pass for a real time.
    if (depuis < std::chrono::system_clock::duration::zero()) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(depuis).count();
}

plateforme::ActiviteDiscord activite_de_presence(const StatutDeLaPage& statut, std::string_view origine,
                                                 std::int64_t debut)
{
    plateforme::ActiviteDiscord activite{
        .details = statut.details,
        .state = statut.etat,
        .assets =
            plateforme::ImagesDiscord{.large_image = fmt::format("{}/logo.png", origine), .large_text = "Quillmoor"},
        .debut = debut,
        .boutons = {},
    };
    // Extra buttons are dropped without an error: three in the status give n = 2, and one gives n
    // = 1, which keeps the index in range.
    const auto n = std::min(statut.boutons.size(), plus_de_boutons);
    for (std::size_t i = 0; i < n; ++i) {
        activite.boutons.push_back({statut.boutons[i].first, statut.boutons[i].second});
    }
    return activite;
}

Resultat<ChargeActiviteRpc> lire_la_charge_rpc(std::string_view commande, const nlohmann::json& activite)
{
    const auto invalide = [&](const nlohmann::json& valeur, std::string_view attendu) {
        return Echec(fmt::format("invalid args `activity` for command `{}`: {}", commande,
                                 pont::erreur_de_type(valeur, attendu)));
    };
    if (!activite.is_object()) {
        return invalide(activite, "struct RpcActivityPayload");
    }
    ChargeActiviteRpc charge;
    // Each pointer leads into charge, so the loop fills the members in place. The first member of
    // the wrong type, in this order, ends the reading with its error; keys that are not read here
    // are ignored.
    const std::pair<const char*, std::optional<std::string>*> textes[] = {
        {"details", &charge.details},
        {"state", &charge.state},
        {"large_image", &charge.large_image},
        {"large_text", &charge.large_text},
        {"small_image", &charge.small_image},
        {"small_text", &charge.small_text},
        {"button_label", &charge.button_label},
        {"button_url", &charge.button_url},
        {"button2_label", &charge.button2_label},
        {"button2_url", &charge.button2_url},
    };
    for (const auto& [cle, membre] : textes) {
        const auto it = activite.find(cle);
        if (it == activite.end() || it->is_null()) {
            continue;
        }
        if (!it->is_string()) {
            return invalide(*it, "a string");
        }
        *membre = it->get<std::string>();
    }
    // A missing or null value keeps the default, false; a number or a text is refused rather than
    // converted.
    if (const auto it = activite.find("show_elapsed"); it != activite.end() && !it->is_null()) {
        if (!it->is_boolean()) {
            return invalide(*it, "a boolean");
        }
        charge.show_elapsed = it->get<bool>();
    }
    return charge;
}

plateforme::ActiviteDiscord activite_rpc(const ChargeActiviteRpc& charge,
                                         std::chrono::system_clock::time_point maintenant)
{
    plateforme::ActiviteDiscord activite;
    activite.details = utilise(charge.details);
    activite.state = utilise(charge.state);
    plateforme::ImagesDiscord images{
        .large_image = utilise(charge.large_image),
        .large_text = utilise(charge.large_text),
        .small_image = utilise(charge.small_image),
        .small_text = utilise(charge.small_text),
    };
    // When all four members are blank, assets stays unset instead of holding an empty set of
    // images.
    if (images != plateforme::ImagesDiscord{}) {
        activite.assets = std::move(images);
    }
    // An incomplete button leaves no gap: if the first has a label but no URL, the second becomes
    // the first in the list.
    const auto ajouter = [&](const std::optional<std::string>& label, const std::optional<std::string>& url) {
        auto l = utilise(label);
        auto u = utilise(url);
        if (l && u) {
            activite.boutons.push_back({std::move(*l), std::move(*u)});
        }
    };
    ajouter(charge.button_label, charge.button_url);
    ajouter(charge.button2_label, charge.button2_url);
    if (charge.show_elapsed) {
        activite.debut = secondes_depuis_l_epoque(maintenant).value_or(0);
    }
    return activite;
}

} // namespace quillmoor::presence

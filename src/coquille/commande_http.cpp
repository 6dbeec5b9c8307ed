// The page's HTTP requests, carried by the shell's client once checked.
#include "coquille/commande_http.hpp"

#include "commun/base64.hpp"
#include "coquille/entetes_de_la_page.hpp"
#include "coquille/liens.hpp"
#include "plateforme/requete_http.hpp"

#include <fmt/format.h>

#include <array>

namespace quillmoor::coquille {
namespace {

using pont::Appel;
using pont::Arguments;
using pont::CommandeDe;
using pont::Issue;
using pont::ReponseDifferee;

// Bodies the page may receive in one answer.
constexpr size_t taille_maximale_du_corps = size_t{100} * 1024 * 1024;

std::string en_json(std::string_view texte)
{
    return Json(std::string(texte)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Resultat<plateforme::RequeteHttp> lire_la_requete(const Configuration& configuration, const Arguments& args)
{
    plateforme::RequeteHttp requete;
    auto lue = args.texte("method");
    if (!lue) {
        return Echec(lue.error());
    }
    // The same methods, and the same refusal, as every back end's.
    auto methode = plateforme::http::methode_normalisee(*lue);
    if (!methode) {
        return Echec(methode.error());
    }
    requete.methode = std::move(*methode);
    auto url = args.texte("url");
    if (!url) {
        return Echec(url.error());
    }
    if (!requete_dans_le_perimetre(configuration, *url)) {
        return Echec(fmt::format("url hors du perimetre permis : {}", en_json(*url)));
    }
    requete.url = std::move(*url);
    auto entetes = args.paires("headers");
    if (!entetes) {
        return Echec(entetes.error());
    }
    if (auto valides = plateforme::http::verifier_les_entetes(*entetes); !valides) {
        return Echec(valides.error());
    }
    for (const auto& [nom, valeur] : *entetes) {
        if (entete_interdit_a_la_page(nom, valeur)) {
            return Echec(fmt::format("en-tete HTTP interdit a la page : {}", en_json(nom)));
        }
    }
    requete.entetes = std::move(*entetes);
    auto corps = args.texte_ou_nul("body");
    if (!corps) {
        return Echec(corps.error());
    }
    if (*corps) {
        auto octets = base64_decoder(**corps);
        if (!octets) {
            return Echec(fmt::format("corps de requete illisible : {}", octets.error()));
        }
        requete.corps.assign(octets->begin(), octets->end());
    }
    auto delai = args.entier_ou_nul("timeoutMs");
    if (!delai) {
        return Echec(delai.error());
    }
    if (*delai && **delai > 0) {
        requete.delai_total = std::chrono::milliseconds(**delai);
    }
    // The page's own time-out, when it gives one, bounds the whole request,
    // connecting included: a slow network or a long upload is the page's call.
    requete.delai_de_connexion = std::chrono::milliseconds{0};
    // A redirect could lead the request, and the token it carries, away from the service.
    requete.suivre_les_redirections = false;
    return requete;
}

ReponseDifferee envoyer_la_requete(Contexte& c, std::int64_t numero, plateforme::RequeteHttp requete)
{
    auto annulation = c.requetes.ouvrir(numero);
    // GCC 12 destroys a closure written inside a co_await expression one time too
    // many: it captures the flag by address (`annulation` outlives the wait), never
    // a shared_ptr, whose count would drop to zero under the request.
    auto resultat = co_await c.runtime.sur_le_pool([&c, &requete, drapeau = annulation.get()]() -> Resultat<Json> {
        std::string corps;
        bool trop_gros = false;
        auto reponse = c.http.envoyer(
            requete,
            [&](std::string_view morceau) {
                if (corps.size() + morceau.size() > taille_maximale_du_corps) {
                    trop_gros = true;
                    return false;
                }
                corps.append(morceau);
                return true;
            },
            drapeau);
        if (trop_gros) {
            return Echec("reponse trop grosse");
        }
        if (!reponse) {
            return Echec(reponse.error());
        }
        Json entetes = Json::array();
        for (auto& [nom, valeur] : reponse->entetes) {
            entetes.push_back(Json::array({nom, valeur}));
        }
        return Json{{"status", reponse->statut},
                    {"statusText", reponse->raison},
                    {"url", reponse->url_finale},
                    {"headers", std::move(entetes)},
                    {"body", base64_encoder(corps)}};
    });
    c.requetes.fermer(numero);
    co_return resultat;
}

Issue http_fetch(Contexte& c, const Appel&, const Arguments& args)
{
    std::int64_t numero{};
    if (auto lu = args.lire("rid", numero); !lu) {
        return Echec(lu.error());
    }
    auto requete = lire_la_requete(c.configuration, args);
    if (!requete) {
        return Echec(requete.error());
    }
    return envoyer_la_requete(c, numero, std::move(*requete));
}

Issue http_fetch_cancel(Contexte& c, const Appel&, const Arguments& args)
{
    std::int64_t numero{};
    if (auto lu = args.lire("rid", numero); !lu) {
        return Echec(lu.error());
    }
    (void)c.requetes.annuler(numero); // a request that already ended has nothing to cancel
    return Json(nullptr);
}

constexpr std::array<CommandeDe<Contexte>, 2> commandes{{
    {"http:fetch", http_fetch},
    {"http:fetch_cancel", http_fetch_cancel},
}};

} // namespace

std::span<const CommandeDe<Contexte>> commandes_http_de_la_coquille()
{
    return commandes;
}

} // namespace quillmoor::coquille

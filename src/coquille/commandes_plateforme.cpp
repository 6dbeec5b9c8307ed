// Platform commands of the pages ("group:operation"), once the permission set
// has let them through.
#include "coquille/commandes.hpp"

#include "commun/base64.hpp"
#include "commun/dossiers.hpp"
#include "coquille/entetes_de_la_page.hpp"
#include "coquille/liens.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace quillmoor::coquille {
namespace {

using pont::Appel;
using pont::Arguments;
using pont::CommandeDe;
using pont::Issue;
using pont::ReponseDifferee;
using pont::vide;

using plateforme::DemandeFenetre;
// Bodies the page may receive in one answer.
constexpr size_t taille_maximale_du_corps = size_t{100} * 1024 * 1024;

// Names of events: letters, digits and "-", "/", ":", "_" only.
bool nom_d_evenement_valide(std::string_view nom)
{
    return !nom.empty() && nom.size() <= 256 && std::ranges::all_of(nom, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

Resultat<std::string> lire_l_evenement(const Arguments& args)
{
    auto nom = args.texte("event");
    if (!nom) {
        return nom;
    }
    if (!nom_d_evenement_valide(*nom)) {
        return Echec("nom d'evenement invalide : seuls les lettres, chiffres, - / : et _ sont permis");
    }
    return nom;
}

Resultat<std::string> fenetre_visee(const Appel& appel, const Arguments& args)
{
    auto label = args.texte_ou_nul("label");
    if (!label) {
        return Echec(label.error());
    }
    return label->value_or(appel.label);
}

// ---- application

Issue app_version(Contexte& c, const Appel&, const Arguments&)
{
    return Json(c.configuration.version);
}
Issue app_identifier(Contexte& c, const Appel&, const Arguments&)
{
    return Json(c.configuration.identifiant);
}
Issue app_framework_version(Contexte& c, const Appel&, const Arguments&)
{
    return Json(c.coquille.version_du_moteur());
}
Issue app_bundle_type(Contexte& c, const Appel&, const Arguments&)
{
    auto sorte = c.coquille.sorte_de_paquet();
    return sorte ? Json(std::move(*sorte)) : Json(nullptr);
}
Issue app_supports_multiple_windows(Contexte&, const Appel&, const Arguments&)
{
    return Json(true);
}

// ---- events

Issue event_listen(Contexte& c, const Appel&, const Arguments& args)
{
    auto nom = lire_l_evenement(args);
    if (!nom) {
        return Echec(nom.error());
    }
    // The listeners live in the page; the shell only hands out their numbers.
    return Json(c.prochain_ecouteur.fetch_add(1));
}

Issue event_unlisten(Contexte&, const Appel&, const Arguments& args)
{
    auto nom = lire_l_evenement(args);
    if (!nom) {
        return Echec(nom.error());
    }
    if (auto id = args.entier("eventId"); !id) {
        return Echec(id.error());
    }
    return Json(nullptr);
}

Issue event_emit(Contexte& c, const Appel&, const Arguments& args)
{
    auto nom = lire_l_evenement(args);
    if (!nom) {
        return Echec(nom.error());
    }
    const std::string charge = args.valeur("payload").dump(-1, ' ', false, Json::error_handler_t::replace);
    for (const auto& label : c.coquille.fenetres()) {
        (void)c.coquille.emettre(label, *nom, charge); // windows without a page have no listener
    }
    return Json(nullptr);
}

Issue event_emit_to(Contexte& c, const Appel&, const Arguments& args)
{
    std::string cible{};
    if (auto lu = args.lire("target", cible); !lu) {
        return Echec(lu.error());
    }
    auto nom = lire_l_evenement(args);
    if (!nom) {
        return Echec(nom.error());
    }
    const std::string charge = args.valeur("payload").dump(-1, ' ', false, Json::error_handler_t::replace);
    if (c.coquille.fenetre_existe(cible)) {
        (void)c.coquille.emettre(cible, *nom, charge); // a window without a page has no listener
    }
    return Json(nullptr);
}

// ---- windows

template <DemandeFenetre D> Issue fenetre(Contexte& c, const Appel& appel, const Arguments& args)
{
    auto label = fenetre_visee(appel, args);
    if (!label) {
        return Echec(label.error());
    }
    return vide(c.coquille.demander(*label, D));
}

Json rectangle(const plateforme::Rectangle& z)
{
    return Json{{"x", z.x}, {"y", z.y}, {"width", z.largeur}, {"height", z.hauteur}};
}

Issue window_state(Contexte& c, const Appel& appel, const Arguments& args)
{
    auto label = fenetre_visee(appel, args);
    if (!label) {
        return Echec(label.error());
    }
    auto etat = c.coquille.etat_de_la_fenetre(*label);
    if (!etat) {
        return Echec(etat.error());
    }
    return Json{{"label", *label},
                {"visible", etat->visible},
                {"minimized", etat->minimisee},
                {"maximized", etat->maximisee},
                {"focused", etat->focus},
                {"fullscreen", etat->plein_ecran},
                {"decorated", etat->decoree},
                {"resizable", etat->redimensionnable},
                {"position", Json{{"x", etat->cadre.x}, {"y", etat->cadre.y}}},
                {"size", Json{{"width", etat->cadre.largeur}, {"height", etat->cadre.hauteur}}},
                {"scaleFactor", etat->echelle},
                {"title", etat->titre},
                {"theme", etat->theme}};
}

Issue window_list(Contexte& c, const Appel&, const Arguments&)
{
    return Json(c.coquille.fenetres());
}

Issue window_monitors(Contexte& c, const Appel&, const Arguments&)
{
    Json liste = Json::array();
    for (const auto& m : c.coquille.moniteurs()) {
        liste.push_back(Json{{"name", m.nom},
                             {"position", Json{{"x", m.zone.x}, {"y", m.zone.y}}},
                             {"size", Json{{"width", m.zone.largeur}, {"height", m.zone.hauteur}}},
                             {"workArea", rectangle(m.zone_de_travail)},
                             {"scaleFactor", m.echelle},
                             {"primary", m.principal}});
    }
    return liste;
}

// ---- paths

// The application's own folders the page may name.
Resultat<std::filesystem::path> dossier_nomme(const Configuration& configuration, std::string_view nom)
{
    if (nom == "appData") {
        return dossier_itinerant_du_systeme(configuration.identifiant);
    }
    if (nom == "appLocalData") {
        return dossier_local(configuration.identifiant);
    }
    return Echec(fmt::format("dossier inconnu : {}",
                             Json(std::string(nom)).dump(-1, ' ', false, Json::error_handler_t::replace)));
}

Issue path_resolve_directory(Contexte& c, const Appel&, const Arguments& args)
{
    std::string nom{};
    std::optional<std::string> chemin{};
    if (auto lu = args.lire("directory", nom, "path", chemin); !lu) {
        return Echec(lu.error());
    }
    auto dossier = dossier_nomme(c.configuration, nom);
    if (!dossier) {
        return Echec(dossier.error());
    }
    if (!chemin || chemin->empty()) {
        return Json(dossier->string());
    }
    // Only names inside the folder: the answer is a path under it, never beside it.
    const std::filesystem::path relatif = std::filesystem::path(*chemin).lexically_normal();
    if (relatif.has_root_path() || (!relatif.empty() && *relatif.begin() == "..")) {
        return Echec("chemin hors du dossier");
    }
    return Json((*dossier / relatif).lexically_normal().string());
}

// ---- process

Issue process_exit(Contexte& c, const Appel&, const Arguments& args)
{
    std::optional<std::int64_t> code{};
    if (auto lu = args.lire("code", code); !lu) {
        return Echec(lu.error());
    }
    // Answered first: the exit is posted behind the answer.
    c.coquille.sur_la_boucle(
        [&coquille = c.coquille, statut = static_cast<int>(std::clamp<std::int64_t>(
                                     code.value_or(0), INT32_MIN, INT32_MAX))] { coquille.sortir(statut); });
    return Json(nullptr);
}

Issue process_restart(Contexte& c, const Appel&, const Arguments&)
{
    c.coquille.sur_la_boucle([&coquille = c.coquille] { coquille.redemarrer(); });
    return Json(nullptr);
}

// ---- links

Issue opener_open_url(Contexte& c, const Appel&, const Arguments& args)
{
    std::string url{};
    if (auto lu = args.lire("url", url); !lu) {
        return Echec(lu.error());
    }
    if (!lien_autorise(c.configuration, url)) {
        return Echec(fmt::format("lien refuse : {} n'est pas une adresse autorisee",
                                 Json(url).dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    return vide(c.ouvreur.ouvrir(url));
}

// ---- HTTP

bool nom_d_entete_valide(std::string_view nom)
{
    return !nom.empty() && std::ranges::all_of(nom, [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
    });
}

bool valeur_d_entete_valide(std::string_view valeur)
{
    return std::ranges::none_of(valeur, [](char ch) { return ch == '\r' || ch == '\n' || ch == '\0'; });
}

Resultat<plateforme::RequeteHttp> lire_la_requete(const Configuration& configuration, const Arguments& args)
{
    plateforme::RequeteHttp requete;
    auto methode = args.texte("method");
    if (!methode) {
        return Echec(methode.error());
    }
    constexpr std::array<std::string_view, 7> methodes{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
    if (std::ranges::find(methodes, *methode) == methodes.end()) {
        return Echec(fmt::format("methode HTTP non permise : {}", *methode));
    }
    requete.methode = *methode;
    auto url = args.texte("url");
    if (!url) {
        return Echec(url.error());
    }
    if (!requete_dans_le_perimetre(configuration, *url)) {
        return Echec(fmt::format("url hors du perimetre permis : {}",
                                 Json(*url).dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    requete.url = std::move(*url);
    auto entetes = args.paires("headers");
    if (!entetes) {
        return Echec(entetes.error());
    }
    for (auto& [nom, valeur] : *entetes) {
        if (!nom_d_entete_valide(nom) || !valeur_d_entete_valide(valeur)) {
            return Echec(fmt::format("en-tete HTTP invalide : {}",
                                     Json(nom).dump(-1, ' ', false, Json::error_handler_t::replace)));
        }
        if (entete_interdit_a_la_page(nom, valeur)) {
            return Echec(fmt::format("en-tete HTTP interdit a la page : {}",
                                     Json(nom).dump(-1, ' ', false, Json::error_handler_t::replace)));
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

constexpr std::array<CommandeDe<Contexte>, 26> commandes{{
    {"app:version", app_version},
    {"app:identifier", app_identifier},
    {"app:bundle_type", app_bundle_type},
    {"app:framework_version", app_framework_version},
    {"app:supports_multiple_windows", app_supports_multiple_windows},
    {"event:listen", event_listen},
    {"event:unlisten", event_unlisten},
    {"event:emit", event_emit},
    {"event:emit_to", event_emit_to},
    {"window:list", window_list},
    {"window:monitors", window_monitors},
    {"window:state", window_state},
    {"window:show", fenetre<DemandeFenetre::montrer>},
    {"window:hide", fenetre<DemandeFenetre::cacher>},
    {"window:set_focus", fenetre<DemandeFenetre::focus>},
    {"window:minimize", fenetre<DemandeFenetre::minimiser>},
    {"window:unminimize", fenetre<DemandeFenetre::deminimiser>},
    {"window:toggle_maximize", fenetre<DemandeFenetre::basculer_maximisation>},
    {"window:close", fenetre<DemandeFenetre::fermer>},
    {"window:start_dragging", fenetre<DemandeFenetre::commencer_deplacement>},
    {"path:resolve_directory", path_resolve_directory},
    {"process:exit", process_exit},
    {"process:restart", process_restart},
    {"opener:open_url", opener_open_url},
    {"http:fetch", http_fetch},
    {"http:fetch_cancel", http_fetch_cancel},
}};

} // namespace

std::span<const CommandeDe<Contexte>> commandes_plateforme_de_la_coquille()
{
    return commandes;
}

} // namespace quillmoor::coquille

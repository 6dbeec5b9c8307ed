// Platform commands of the pages ("group:operation"), once the permission set
// has let them through.
#include "coquille/commandes.hpp"

#include "commun/dossiers.hpp"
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
using pont::vide;

using plateforme::DemandeFenetre;

// Names of events: letters, digits and "-", "/", ":", "_" only.
bool nom_d_evenement_valide(std::string_view nom)
{
    // The size test counts bytes, so 256 passes and 257 does not. The ranges are ASCII only, which
    // also refuses accented letters: "app/ready:1" is accepted, while "app.ready" fails on its
    // dot.
    return !nom.empty() && nom.size() <= 256 && std::ranges::all_of(nom, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

// Shared by the four event commands, so that a name refused by one is refused by all. The error is
// either the argument's own or the naming rule's; on success the caller holds a name that has
// passed both.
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

// Without a "label" argument the command applies to the window that made the call. An empty string
// still counts as a label and is passed on as it is; whether the window exists is left to the
// shell call that follows.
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
    // A package kind that is not known is answered as null, not as an error.
    return sorte ? Json(std::move(*sorte)) : Json(nullptr);
}
Issue app_supports_multiple_windows(Contexte&, const Appel&, const Arguments&)
{
    return Json(true);
}

// ---- events

Issue event_listen(Contexte& c, const Appel&, const Arguments& args)
{
    // Checked before the counter moves, so a refused name uses up no number.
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
    // The number is read only to refuse a malformed call. No listener is recorded here, so there
    // is nothing to remove and an unknown number is answered like a known one.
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
    // Serialised once for all the windows. The replace handler substitutes invalid UTF-8; the
    // default one would throw out of the command.
    const std::string charge = args.valeur("payload").dump(-1, ' ', false, Json::error_handler_t::replace);
    // The calling window is not left out: if it is in the list, it receives its own event too.
    for (const auto& label : c.coquille.fenetres()) {
        (void)c.coquille.emettre(label, *nom, charge); // windows without a page have no listener
    }
    return Json(nullptr);
}

Issue event_emit_to(Contexte& c, const Appel&, const Arguments& args)
{
    std::string cible{};
    // The target is read before the event name, so when both are wrong the page sees the target's
    // error.
    if (auto lu = args.lire("target", cible); !lu) {
        return Echec(lu.error());
    }
    auto nom = lire_l_evenement(args);
    if (!nom) {
        return Echec(nom.error());
    }
    const std::string charge = args.valeur("payload").dump(-1, ' ', false, Json::error_handler_t::replace);
    // A target that does not exist is not an error: the event is dropped and the page gets the
    // same null as after a delivery.
    if (c.coquille.fenetre_existe(cible)) {
        (void)c.coquille.emettre(cible, *nom, charge); // a window without a page has no listener
    }
    return Json(nullptr);
}

// ---- windows

template <DemandeFenetre D> Issue fenetre(Contexte& c, const Appel& appel, const Arguments& args)
{
    // D is fixed by the table entry, so this one body serves eight window commands that differ
    // only in the request they pass to the shell.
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
    // The label sent back is the resolved one, so a page that gave none learns which window it is
    // in.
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
    // Starting from an explicit array makes the answer [] when there is no monitor, where a
    // default Json would give null.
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
    // Dumping the name as JSON quotes and escapes it, so control characters or quotes sent by the
    // page can't garble the message.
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
    // An absent path and an empty one both ask for the folder itself.
    if (!chemin || chemin->empty()) {
        return Json(dossier->string());
    }
    // Only names inside the folder: the answer is a path under it, never beside it.
    const std::filesystem::path relatif = std::filesystem::path(*chemin).lexically_normal();
    // Tested after normalising, which leaves any surplus ".." at the front: "a/../b" becomes "b"
    // and passes, "a/../../b" becomes "../b" and is refused. A rooted path must be refused too,
    // since joining an absolute path with "/" discards the folder on its left. The test is on the
    // text alone, so the path need not exist.
    if (relatif.has_root_path() || (!relatif.empty() && *relatif.begin() == "..")) {
        return Echec("chemin hors du dossier");
    }
    return Json((*dossier / relatif).lexically_normal().string());
}

// ---- process

Issue process_exit(Contexte& c, const Appel&, const Arguments& args)
{
    // No code means 0. The clamp below keeps the cast to int from wrapping: 5000000000 becomes
    // 2147483647, not 705032704.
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
    // Posted for the same reason as the exit. The closure refers to the shell alone, so it needs
    // nothing local to this handler once it has returned.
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
    // The check comes before the opener is called, so a refused address never reaches the system.
    if (!lien_autorise(c.configuration, url)) {
        return Echec(fmt::format("lien refuse : {} n'est pas une adresse autorisee",
                                 Json(url).dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    return vide(c.ouvreur.ouvrir(url));
}

// The size is written by hand: one entry too many does not compile, but one too few does, and
// leaves an entry with an empty name and no handler. Change the count with the list.
constexpr std::array<CommandeDe<Contexte>, 24> commandes{{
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
}};

} // namespace

// The span points into the constant table above, which lasts as long as the program, so callers
// may keep it.
std::span<const CommandeDe<Contexte>> commandes_plateforme_de_la_coquille()
{
    return commandes;
}

} // namespace quillmoor::coquille

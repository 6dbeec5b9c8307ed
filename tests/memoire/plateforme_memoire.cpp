/*
 * Plays a desktop with maps and vectors that a test fills beforehand and reads afterwards. Window
 * calls look the label up in `etats`, change the entry and leave a trace in `demandes`, `journal`,
 * `scripts` or `emissions`. Work for the event loop takes another path: sur_la_boucle queues it
 * and executer_la_boucle runs it on the thread that calls. The mutex guards that queue alone, so
 * the other fields are to be touched from one thread at a time, for instance from work run on the
 * loop.
 */
#include "memoire/plateforme_memoire.hpp"

#include "plateforme/requete_http.hpp"
#include "plateforme/textes_des_fenetres.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quillmoor::memoire {

std::vector<std::string> CoquilleMemoire::fenetres() const
{
    std::vector<std::string> labels;
    // The map gives the labels in sorted order, not in order of creation.
    for (const auto& [label, etat] : etats) {
        labels.push_back(label);
    }
    return labels;
}

// The request is recorded before any check, so `demandes` also holds the refused ones. An unknown
// window is reported ahead of a failure played through `demandes_en_echec`.
Resultat<void> CoquilleMemoire::demander(std::string_view label, plateforme::DemandeFenetre demande)
{
    demandes.emplace_back(label, demande);
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    if (std::ranges::find(demandes_en_echec, demande) != demandes_en_echec.end()) {
        return Echec("demande refusee");
    }
    using plateforme::DemandeFenetre;
    auto& e = it->second;
    switch (demande) {
    case DemandeFenetre::montrer: e.visible = true; break;
    case DemandeFenetre::cacher: e.visible = false; break;
    case DemandeFenetre::focus: e.focus = true; break;
    case DemandeFenetre::minimiser: e.minimisee = true; break;
    case DemandeFenetre::deminimiser: e.minimisee = false; break;
    case DemandeFenetre::basculer_maximisation: e.maximisee = !e.maximisee; break;
    // Closing may erase the entry that `e` refers to, so nothing may use `e` after this call.
    case DemandeFenetre::fermer: return fermer(label);
    // Changes no state: the trace in `demandes` is all a test can see of it.
    case DemandeFenetre::commencer_deplacement: break;
    case DemandeFenetre::maximiser: e.maximisee = true; break;
    case DemandeFenetre::demaximiser: e.maximisee = false; break;
    }
    return {};
}

// Asks the hook first, then announces the destruction, then forgets the window. A refused close
// still returns success, so a caller learns the outcome from `etats`, not from the result. With no
// hook set, the window goes at once.
Resultat<void> CoquilleMemoire::fermer(std::string_view label)
{
    // As the title bar's button: the shell's hook may keep the window open.
    if (crochets.evenement_fenetre) {
        plateforme::EvenementFenetre demande{.label = std::string(label),
                                             .type = plateforme::TypeEvenementFenetre::fermeture_demandee};
        // The hook answers by writing into this very event, which is why it is a named variable
        // read again just below.
        crochets.evenement_fenetre(demande);
        if (demande.empecher_la_fermeture) {
            return {};
        }
        plateforme::EvenementFenetre fin{.label = std::string(label),
                                         .type = plateforme::TypeEvenementFenetre::detruite};
        // Sent before the erasure, so that the hook can still read the state of the window that is
        // ending.
        crochets.evenement_fenetre(fin);
    }
    etats.erase(std::string(label));
    adresses.erase(std::string(label));
    return {};
}

Resultat<plateforme::EtatFenetre> CoquilleMemoire::etat_de_la_fenetre(std::string_view label) const
{
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    return it->second;
}

namespace {

// Reads one value out of a window's state, or fails when the label is unknown. Callers name T
// themselves because it can't be deduced from a lambda, and the lambda must capture nothing to
// become a function pointer.
template <class T>
Resultat<T> dans(const std::map<std::string, plateforme::EtatFenetre>& etats, std::string_view label,
                 T (*lire)(const plateforme::EtatFenetre&))
{
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    return lire(it->second);
}

} // namespace

Resultat<plateforme::Point> CoquilleMemoire::position_exterieure(std::string_view label) const
{
    return dans<plateforme::Point>(etats, label, [](const plateforme::EtatFenetre& e) {
        return plateforme::Point{e.cadre.x, e.cadre.y};
    });
}

Resultat<plateforme::Taille> CoquilleMemoire::taille_interieure(std::string_view label) const
{
    // Taken from the same `cadre` as the outer position: no title bar or border is subtracted.
    return dans<plateforme::Taille>(etats, label, [](const plateforme::EtatFenetre& e) {
        return plateforme::Taille{static_cast<std::uint32_t>(e.cadre.largeur),
                                  static_cast<std::uint32_t>(e.cadre.hauteur)};
    });
}

Resultat<double> CoquilleMemoire::facteur_d_echelle(std::string_view label) const
{
    return dans<double>(etats, label, [](const plateforme::EtatFenetre& e) { return e.echelle; });
}

Resultat<std::optional<plateforme::Moniteur>> CoquilleMemoire::moniteur_de_la_fenetre(std::string_view label) const
{
    // An unknown window, one without a monitor and an index past the list all give an empty
    // optional, not a failure. With two monitors, index 1 gives the second and index 2 gives none.
    auto it = moniteur_de.find(std::string(label));
    if (it == moniteur_de.end() || it->second >= moniteurs_joues.size()) {
        return std::optional<plateforme::Moniteur>{};
    }
    return std::optional(moniteurs_joues[it->second]);
}

Resultat<std::optional<plateforme::Moniteur>> CoquilleMemoire::moniteur_principal() const
{
    // The first monitor marked as principal wins; an empty list, or one with none marked, gives an
    // empty optional.
    for (const auto& m : moniteurs_joues) {
        if (m.principal) {
            return std::optional(m);
        }
    }
    return std::optional<plateforme::Moniteur>{};
}

Resultat<std::vector<plateforme::Moniteur>> CoquilleMemoire::liste_des_moniteurs() const
{
    // This switch fails the present call only: moniteur_principal and moniteur_de_la_fenetre go on
    // reading the same list.
    if (moniteurs_en_echec) {
        return Echec("moniteurs illisibles");
    }
    return moniteurs_joues;
}

Resultat<void> CoquilleMemoire::fixer_la_taille_physique(std::string_view label, plateforme::Taille t)
{
    // Written before the lookup, so a request for an unknown window leaves its line too. The other
    // geometry requests keep the same order.
    journal.push_back(fmt::format("taille physique {} {}x{}", label, t.largeur, t.hauteur));
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    // Stored as given: the minimum and maximum sizes asked for elsewhere don't bound it.
    it->second.cadre.largeur = static_cast<int>(t.largeur);
    it->second.cadre.hauteur = static_cast<int>(t.hauteur);
    return {};
}

Resultat<void> CoquilleMemoire::fixer_la_taille_logique(std::string_view label, plateforme::Taille t)
{
    journal.push_back(fmt::format("taille logique {} {}x{}", label, t.largeur, t.hauteur));
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    // The frame is kept in physical pixels, so the logical size is multiplied by the window's
    // scale and the fraction dropped: at 1.25, a width of 860 becomes 1075 and one of 333 becomes
    // 416, from 416.25.
    it->second.cadre.largeur = static_cast<int>(t.largeur * it->second.echelle);
    it->second.cadre.hauteur = static_cast<int>(t.hauteur * it->second.echelle);
    return {};
}

Resultat<void> CoquilleMemoire::fixer_la_taille_minimale(std::string_view label, plateforme::Taille t)
{
    // The limit lives only in the journal; the window's present size is left alone even when it is
    // smaller.
    journal.push_back(fmt::format("minimum {} {}x{}", label, t.largeur, t.hauteur));
    return fenetre_existe(label) ? Resultat<void>{} : Echec(plateforme::fenetre_introuvable(label));
}

Resultat<void> CoquilleMemoire::fixer_la_taille_maximale(std::string_view label, std::optional<plateforme::Taille> t)
{
    // Lifting the limit has a text of its own: for "main", nullopt gives "maximum main aucun".
    journal.push_back(t ? fmt::format("maximum {} {}x{}", label, t->largeur, t->hauteur)
                        : fmt::format("maximum {} aucun", label));
    return fenetre_existe(label) ? Resultat<void>{} : Echec(plateforme::fenetre_introuvable(label));
}

Resultat<void> CoquilleMemoire::deplacer(std::string_view label, plateforme::Point p)
{
    journal.push_back(fmt::format("deplacer {} {},{}", label, p.x, p.y));
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    it->second.cadre.x = p.x;
    it->second.cadre.y = p.y;
    return {};
}

Resultat<void> CoquilleMemoire::fixer_redimensionnable(std::string_view label, bool oui)
{
    // The flag is printed as a word, as in "redimensionnable main false"; tests compare against
    // that text.
    journal.push_back(fmt::format("redimensionnable {} {}", label, oui));
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    it->second.redimensionnable = oui;
    return {};
}

Resultat<void> CoquilleMemoire::fixer_maximisable(std::string_view label, bool oui)
{
    // Only the journal keeps this flag, and a later request to maximise doesn't consult it.
    journal.push_back(fmt::format("maximisable {} {}", label, oui));
    return fenetre_existe(label) ? Resultat<void>{} : Echec(plateforme::fenetre_introuvable(label));
}

Resultat<void> CoquilleMemoire::fixer_plein_ecran(std::string_view label, bool oui)
{
    journal.push_back(fmt::format("plein ecran {} {}", label, oui));
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    // The frame keeps its size and position, so leaving full screen needs nothing restored.
    it->second.plein_ecran = oui;
    return {};
}

Resultat<void> CoquilleMemoire::executer_un_script(std::string_view label, std::string_view script)
{
    // Checked before recording, unlike the geometry requests: `scripts` holds only what was sent
    // to an existing window. Nothing is run.
    if (!fenetre_existe(label)) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    scripts.emplace_back(label, script);
    return {};
}

Resultat<void> CoquilleMemoire::creer_une_fenetre(const plateforme::NouvelleFenetre& f)
{
    // A label already in use is refused, so an existing window's state is never overwritten by a
    // second creation.
    if (creation_en_echec || fenetre_existe(f.label)) {
        return Echec("creation refusee");
    }
    // The frame and the scale aren't taken from the request: they start at the defaults of
    // EtatFenetre until a test or a geometry call sets them.
    etats[f.label] =
        plateforme::EtatFenetre{.visible = true, .decoree = f.decoree, .redimensionnable = f.redimensionnable};
    adresses[f.label] = adresse_des_pages() + f.page;
    return {};
}

Resultat<std::string> CoquilleMemoire::adresse_actuelle(std::string_view label) const
{
    if (!fenetre_existe(label)) {
        return Echec(plateforme::fenetre_introuvable(label));
    }
    const auto it = adresses.find(std::string(label));
    // The "main" window made by the constructor has no entry in `adresses`, hence the fallback to
    // the index.
    return it != adresses.end() ? it->second : adresse_des_pages() + "index.html";
}

Resultat<void> CoquilleMemoire::livrer_l_evenement(std::string_view label, std::string_view evenement,
                                                   std::string_view charge)
{
    // Recorded without looking at `etats`: an event for a label with no window is kept as well.
    emissions.push_back(Emission{std::string(label), std::string(evenement), std::string(charge)});
    return {};
}

// May be called from any thread. The work doesn't run here, even when called on the loop's own
// thread.
void CoquilleMemoire::sur_la_boucle(std::function<void()> travail)
{
    {
        std::scoped_lock v(verrou_);
        boucle_.push_back(std::move(travail));
    }
    signal_.notify_all();
}

// Runs everything on the calling thread and returns once the scenario does. A failed setup hook
// ends it at once, with neither scenario nor exit event.
Resultat<int> CoquilleMemoire::executer(int, char**, plateforme::Crochets c)
{
    // Stored first, since the scenario and fermer reach the hooks through the member.
    crochets = std::move(c);
    if (crochets.installation) {
        if (auto installee = crochets.installation(); !installee) {
            return Echec(installee.error());
        }
    }
    if (scenario) {
        scenario(*this);
    }
    if (crochets.boucle) {
        crochets.boucle(plateforme::EvenementBoucle::sortie);
    }
    // Exit requests don't stop the scenario: after sortir(1) then sortir(3), the run ends with 3.
    return sorties.empty() ? 0 : sorties.back();
}

// Returns false when nothing was posted within `attente`, true once a batch has run. Work already
// queued is taken without waiting.
bool CoquilleMemoire::executer_la_boucle(std::chrono::milliseconds attente)
{
    std::deque<std::function<void()>> a_faire;
    {
        std::unique_lock v(verrou_);
        if (!signal_.wait_for(v, attente, [&] { return !boucle_.empty(); })) {
            return false;
        }
        // The batch is taken out whole and run with the lock released: work that posts more work
        // would otherwise block on the mutex. What it posts waits for the next call.
        a_faire.swap(boucle_);
    }
    for (auto& t : a_faire) {
        t();
    }
    return true;
}

} // namespace quillmoor::memoire

/*
 * Switches the window labelled "main" between a fixed entry size and a resizable main mode that
 * asks to be maximised, keeps its placement from one run to the next, and drives the splash shown
 * at launch. The modes share `Tenue`: its flag `principale` says which one is on and gates what is
 * recorded, and its lock guards the placement. Window events reach `retenir_la_place`, which
 * updates the placement in memory; a close request, a loss of focus or a return to entry writes it
 * to disk. Delayed steps capture `f` by reference, so the `Fenetrage` must outlive what it posts
 * on the loop.
 */
#include "bureau/fenetre.hpp"

#include "bureau/place.hpp"
#include "commun/diagnostic.hpp"
#include "commun/fichiers.hpp"
#include "plateforme/boucle.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace quillmoor::bureau {
namespace {

using plateforme::Point;
using plateforme::Taille;
constexpr std::string_view principale = "main";
constexpr std::string_view lancement = "lancement";

// Pairs the outer position with the inner size, the two values `fenetre_principale` later hands to
// `deplacer` and `fixer_la_taille_physique`. A failed query or a zero side gives nothing, so a
// useless size does not replace a good placement.
std::optional<Place> geometrie_actuelle(const plateforme::Fenetres& c)
{
    auto position = c.position_exterieure(principale);
    auto taille = c.taille_interieure(principale);
    if (!position || !taille || taille->largeur == 0 || taille->hauteur == 0) {
        return std::nullopt;
    }
    return Place{position->x, position->y, taille->largeur, taille->hauteur, false};
}

// Runs with the placement's lock held by `enregistrer_la_place`, so two saves cannot interleave.
// Without a data folder nothing is written, and a failed write is only logged.
void ecrire_le_fichier(Fenetrage& f, const Place& place)
{
    const auto dossier = f.dossier();
    if (!dossier) {
        return;
    }
    std::error_code e;
    std::filesystem::create_directories(*dossier, e); // a failure shows when writing
    // Through a file beside it and a rename: a write cut short (a full disk)
    // leaves the previous placement whole. The placement stays in memory.
    if (auto ecrit = remplacer_atomiquement(*dossier / "fenetre.json", ecrire_la_place(place)); !ecrit) {
        diagnostic("fenetre", fmt::format("place non enregistree : {}", ecrit.error()));
    }
}

} // namespace

// The bounds are tested before the cast because converting an out-of-range double to an integer is
// undefined in C++. So -3.9 gives -3 and 3e9 gives 2147483647.
std::int32_t vers_i32(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    const double t = std::trunc(v);
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(t);
}

std::uint32_t vers_u32(double v)
{
    if (std::isnan(v) || v <= 0) {
        return 0;
    }
    const double t = std::trunc(v);
    if (t >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(t);
}

// A failed query yields true, so an unanswered state does not stop a placement from being
// recorded; `geometrie_actuelle` still refuses when the position or size cannot be read.
bool etat_normal(const plateforme::Fenetres& fenetres, std::string_view label)
{
    auto etat = fenetres.etat_de_la_fenetre(label);
    if (!etat) {
        return true; // every failed query counts as "no"
    }
    return !etat->minimisee && !etat->maximisee && !etat->plein_ecran;
}

bool place_visible(const Place& p, const std::vector<plateforme::Moniteur>& moniteurs)
{
    // Sums wrap on 32 bits, as the corners were computed when placements were first kept.
    const auto droite = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.x) + p.largeur);
    const auto bas = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.y) + p.hauteur);
    const Point coins[] = {{p.x, p.y}, {droite, p.y}, {p.x, bas}, {droite, bas}};
    for (const auto& m : moniteurs) {
        // Monitor edges are summed on 64 bits and do not wrap as the corners may. On a 1920x1080
        // monitor at 0,0, a window at -200,100 sized 1100x760 counts as visible: its left corners
        // are outside, but the top right one is at 900,100. An empty monitor list gives false.
        const std::int64_t gauche = m.zone.x;
        const std::int64_t haut = m.zone.y;
        const std::int64_t fin_x = gauche + m.zone.largeur;
        const std::int64_t fin_y = haut + m.zone.hauteur;
        for (const auto& c : coins) {
            if (c.x >= gauche && c.x < fin_x && c.y >= haut && c.y < fin_y) {
                return true;
            }
        }
    }
    return false;
}

std::optional<Point> centrer(const plateforme::Fenetres& fenetres, std::string_view label, double largeur_logique,
                             double hauteur_logique)
{
    std::optional<plateforme::Moniteur> moniteur;
    // The answer has two layers: the query may fail, or succeed without a monitor. Either case
    // moves on to the primary monitor; if that gives none, callers skip the move.
    if (auto m = fenetres.moniteur_de_la_fenetre(label); m && *m) {
        moniteur = *m;
    } else if (auto p = fenetres.moniteur_principal(); p && *p) {
        moniteur = *p;
    }
    if (!moniteur) {
        return std::nullopt;
    }
    // The logical size is scaled by the chosen monitor's own factor. For 860x640 at 1.5 in a
    // 1920x1040 work area at 0,0, the window is 1290x960 and lands at x = (1920 - 1290) / 2 = 315,
    // y = (1040 - 960) / 2 = 40. A window wider than the area gets a negative offset and overhangs
    // both sides, hence the signed subtraction.
    const std::int32_t w = vers_i32(largeur_logique * moniteur->echelle);
    const std::int32_t h = vers_i32(hauteur_logique * moniteur->echelle);
    const auto& z = moniteur->zone_de_travail;
    const auto x =
        static_cast<std::int32_t>(static_cast<std::int64_t>(z.x) + (static_cast<std::int64_t>(z.largeur) - w) / 2);
    const auto y =
        static_cast<std::int32_t>(static_cast<std::int64_t>(z.y) + (static_cast<std::int64_t>(z.hauteur) - h) / 2);
    return Point{x, y};
}

void enregistrer_la_place(Fenetrage& f)
{
    auto& c = f.fenetres;
    // Nothing is saved in entry mode, whose fixed size would otherwise replace the placement of
    // the main mode.
    if (!f.tenue.principale.load() || !c.fenetre_existe(principale)) {
        return;
    }
    bool maximisee = false;
    if (auto etat = c.etat_de_la_fenetre(principale)) {
        // Full-screen wins: a window that is both full-screen and maximised is saved as not
        // enlarged, as is one whose state cannot be read.
        maximisee = !etat->plein_ecran && etat->maximisee;
    }
    std::scoped_lock verrou(f.tenue.verrou);
    if (!f.tenue.place) {
        // Nothing is retained yet, so the current geometry is measured, but only past the settling
        // delay and in a normal state. Failing that, the function returns and the file keeps its
        // contents.
        if (f.horloge() >= f.tenue.ignorer_avant_ms.load() && etat_normal(c, principale)) {
            f.tenue.place = geometrie_actuelle(c);
        }
        if (!f.tenue.place) {
            return;
        }
    } else {
        // Only the flag is refreshed: position and size stay those last retained, so the bounds of
        // a maximised window do not replace them.
        f.tenue.place->agrandie = maximisee;
    }
    ecrire_le_fichier(f, *f.tenue.place);
}

void retenir_la_place(Fenetrage& f, const plateforme::EvenementFenetre& e)
{
    using plateforme::TypeEvenementFenetre;
    if (e.label != principale || !f.tenue.principale.load()) {
        return;
    }
    switch (e.type) {
    case TypeEvenementFenetre::deplacee:
    case TypeEvenementFenetre::redimensionnee:
        // Events inside the settling delay, or in a minimised, maximised or full-screen state, do
        // not describe a place to come back to. The geometry is queried before locking, so the
        // lock covers just the assignment.
        if (f.horloge() >= f.tenue.ignorer_avant_ms.load() && etat_normal(f.fenetres, principale)) {
            if (auto place = geometrie_actuelle(f.fenetres)) {
                std::scoped_lock verrou(f.tenue.verrou);
                f.tenue.place = place;
            }
        }
        break;
    case TypeEvenementFenetre::fermeture_demandee:
    // `enregistrer_la_place` takes the lock itself, so it must not be held here.
    case TypeEvenementFenetre::focus_perdu: enregistrer_la_place(f); break;
    default: break;
    }
}

void fenetre_principale(Fenetrage& f)
{
    auto& c = f.fenetres;
    // Existence is tested first: without a window the flag stays as it was and a later call can
    // still enter the main mode. The exchange makes a repeated call return without touching the
    // geometry.
    if (!c.fenetre_existe(principale) || f.tenue.principale.exchange(true)) {
        return;
    }
    // Set before the geometry requests below, whose own move and resize events could otherwise be
    // retained. With the default 1000 ms and a clock at 50000, events before 51000 are dropped.
    f.tenue.ignorer_avant_ms.store(f.horloge() + static_cast<std::uint64_t>(f.durees.ignorer_apres_l_entree.count()));
    std::optional<Place> place;
    {
        std::scoped_lock verrou(f.tenue.verrou);
        // The file is read once per `Tenue`, even if that gives nothing; afterwards the placement
        // in memory is the reference. Working on a copy lets the window requests run without the
        // lock.
        if (!f.tenue.chargee.exchange(true)) {
            const auto dossier = f.dossier();
            f.tenue.place = dossier ? charger_la_place_du_dossier(*dossier) : std::nullopt;
        }
        place = f.tenue.place;
    }
    // Each request's failure is dropped: the next step is still worth doing.
    (void)c.fixer_redimensionnable(principale, true);
    (void)c.fixer_maximisable(principale, true);
    (void)c.fixer_la_taille_maximale(principale, std::nullopt);
    (void)c.fixer_la_taille_minimale(principale, taille_minimale_principale);
    if (!place) {
        (void)c.fixer_la_taille_logique(principale, taille_principale_par_defaut);
        if (auto p =
                centrer(c, principale, taille_principale_par_defaut.largeur, taille_principale_par_defaut.hauteur)) {
            (void)c.deplacer(principale, *p);
        }
    } else {
        const double echelle = c.facteur_d_echelle(principale).value_or(1.0);
        // Stored sizes are physical and the minimum is logical, hence the scale. At 1.5, 880x600
        // becomes 1320x900, so a stored 1200x950 is restored as 1320x950.
        const Taille cible{std::max(place->largeur, vers_u32(taille_minimale_principale.largeur * echelle)),
                           std::max(place->hauteur, vers_u32(taille_minimale_principale.hauteur * echelle))};
        auto moniteurs = c.liste_des_moniteurs();
        if (moniteurs && place_visible(*place, *moniteurs)) {
            (void)c.deplacer(principale, Point{place->x, place->y});
            (void)c.fixer_la_taille_physique(principale, cible);
        } else {
            (void)c.fixer_la_taille_physique(principale, cible);
            // `centrer` expects a logical size, so the physical target is divided back first: 1320
            // / 1.5 = 880.
            if (auto p = centrer(c, principale, cible.largeur / echelle, cible.hauteur / echelle)) {
                (void)c.deplacer(principale, *p);
            }
            std::scoped_lock verrou(f.tenue.verrou);
            // Forgets the off-screen placement, so that the next save measures the window instead
            // of writing the old coordinates again.
            f.tenue.place.reset();
        }
    }
    (void)c.demander(principale, plateforme::DemandeFenetre::maximiser);
}

// Equal minimum and maximum sizes pin the window. A maximised window is restored first, so that
// the size applies to a normal one.
void appliquer_l_entree(Fenetrage& f)
{
    auto& c = f.fenetres;
    if (auto etat = c.etat_de_la_fenetre(principale); etat && etat->maximisee) {
        (void)c.demander(principale, plateforme::DemandeFenetre::demaximiser);
    }
    (void)c.fixer_la_taille_minimale(principale, taille_d_entree);
    (void)c.fixer_la_taille_maximale(principale, taille_d_entree);
    (void)c.fixer_la_taille_logique(principale, taille_d_entree);
    (void)c.fixer_redimensionnable(principale, false);
    (void)c.fixer_maximisable(principale, false);
    if (auto p = centrer(c, principale, taille_d_entree.largeur, taille_d_entree.hauteur)) {
        (void)c.deplacer(principale, *p);
    }
}

namespace {

// Polls the window manager until the main window has left full-screen (or the
// attempts run out), then applies the entry geometry, unless the main mode
// came back meanwhile.
void attendre_la_fin_du_plein_ecran(Fenetrage& f, int essais)
{
    f.boucle.apres(f.durees.pas_du_plein_ecran, [&f, essais] {
        const auto e = f.fenetres.etat_de_la_fenetre(principale);
        // By default this looks at most 40 times, 100 ms apart, about 4 seconds in all. A failed
        // query ends the polling as well.
        if (e && e->plein_ecran && essais > 1) {
            attendre_la_fin_du_plein_ecran(f, essais - 1);
            return;
        }
        f.boucle.apres(f.durees.apres_le_plein_ecran, [&f] {
            // Tested after the last delay, since the mode may change at any moment of the wait.
            if (!f.tenue.principale.load()) {
                appliquer_l_entree(f);
            }
        });
    });
}

} // namespace

void fenetre_entree(Fenetrage& f)
{
    auto& c = f.fenetres;
    if (!c.fenetre_existe(principale) || !f.tenue.principale.load()) {
        return;
    }
    // Saved while the flag is still up, because `enregistrer_la_place` does nothing once it is
    // down. Lowering it before resizing keeps the entry geometry from being retained.
    enregistrer_la_place(f);
    f.tenue.principale.store(false);
    auto etat = c.etat_de_la_fenetre(principale);
    if (!etat || !etat->plein_ecran) {
        appliquer_l_entree(f);
        return;
    }
    (void)c.fixer_plein_ecran(principale, false);
    // Leaving full-screen takes the window manager a while; the entry geometry
    // applied before that would be overwritten.
    attendre_la_fin_du_plein_ecran(f, f.durees.essais_du_plein_ecran);
}

bool ouvrir_le_lancement(Fenetrage& f)
{
    const plateforme::NouvelleFenetre splash{
        .label = std::string(lancement),
        .page = "lancement.html",
        .titre = "Quillmoor",
        .taille_logique = {240, 240},
        .transparente = true,
        .decoree = false,
        .dans_la_barre_des_taches = false,
        .redimensionnable = false,
        // The main page is what the launch waits for; the splash's only shows.
        .apres_la_principale = true,
    };
    if (!f.vues.creer_une_fenetre(splash)) {
        return false;
    }
    // Ends the splash even if nothing else calls `finir_le_lancement`, from 9 seconds on by
    // default.
    f.boucle.apres(f.durees.secours_du_lancement, [&f] { secourir_le_lancement(f); });
    return true;
}

void secourir_le_lancement(Fenetrage& f)
{
    // An empty `lancement_retenu` holds nothing; it is tested first because calling an empty
    // `std::function` throws.
    if (f.lancement_retenu && f.lancement_retenu() && !f.lancement_fini.load()) {
        f.boucle.apres(f.durees.reprise_du_secours, [&f] { secourir_le_lancement(f); });
        return;
    }
    finir_le_lancement(f);
}

void finir_le_lancement(Fenetrage& f)
{
    auto& c = f.fenetres;
    // The order matters: without a splash window the flag is not consumed. The exchange lets one
    // caller through when the fallback and another request both arrive.
    if (!c.fenetre_existe(lancement) || f.lancement_fini.exchange(true)) {
        return;
    }
    (void)c.demander(principale, plateforme::DemandeFenetre::montrer);
    (void)c.demander(principale, plateforme::DemandeFenetre::focus);
    (void)f.vues.executer_un_script(lancement, "document.documentElement.classList.add('fin')");
    // The close waits, 200 ms by default, so that the page has time to react to the class just
    // added.
    f.boucle.apres(f.durees.fermeture_du_lancement,
                   [&f] { (void)f.fenetres.demander(lancement, plateforme::DemandeFenetre::fermer); });
}

} // namespace quillmoor::bureau

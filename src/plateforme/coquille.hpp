#pragma once

#include "commun/resultat.hpp"
#include "plateforme/boucle.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::plateforme {

enum class DemandeFenetre {
    montrer,
    cacher,
    focus,
    minimiser,
    deminimiser,
    basculer_maximisation,
    fermer,
    commencer_deplacement,
    maximiser,
    demaximiser,
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Taille {
    std::uint32_t largeur = 0;
    std::uint32_t hauteur = 0;
    bool operator==(const Taille&) const = default;
};

// The main window as the build describes it.
struct ConfigurationFenetre {
    std::string label;
    std::string contenu;
    std::string titre;
    int largeur = 0; // logical pixels
    int hauteur = 0;
    int largeur_min = 0;
    int hauteur_min = 0;
    int largeur_max = 0;
    int hauteur_max = 0;
    bool visible = false;
};

// A window the shell creates besides the main one (the launch splash).
struct NouvelleFenetre {
    std::string label;
    std::string page; // under the pages' origin, e.g. "lancement.html"
    std::string titre;
    Taille taille_logique;
    bool transparente = false;
    bool decoree = true;
    bool dans_la_barre_des_taches = true;
    bool redimensionnable = false;
    // The window shows at once, its page loads only once the main window's has
    // started: a web engine that gives each view a process of its own would
    // otherwise start both together, on the same cores.
    bool apres_la_principale = false;
};

struct Rectangle {
    int x = 0;
    int y = 0;
    int largeur = 0;
    int hauteur = 0;
};

// Geometry in physical pixels.
struct EtatFenetre {
    bool visible = false;
    bool minimisee = false;
    bool maximisee = false;
    bool focus = false;
    bool plein_ecran = false;
    bool decoree = true;
    bool redimensionnable = true;
    Rectangle cadre;
    double echelle = 1.0;
    std::string titre;
    std::string theme; // "light" or "dark"
};

struct Moniteur {
    std::string nom;
    Rectangle zone;
    Rectangle zone_de_travail;
    double echelle = 1.0;
    bool principal = false;
};

// A message a page posted to the bridge, as the web view received it; the
// bridge decides what becomes of it.
struct MessageDeLaPage {
    std::string label;                  // of the window
    std::optional<std::string> adresse; // what its view shows; nothing: no view
    std::optional<std::string> texte;   // nothing: the message is not a text
    std::string jeton;                  // given to that window's bridge script
};
// Gives the page the reply to its message: the text its bridge script parses.
// Called once, on the event-loop thread.
using RenvoiAuPont = std::function<void(std::string texte)>;

// The windows: their state, geometry and requests. Every call is made on the
// event-loop thread.
class Fenetres {
public:
    Fenetres() = default;
    Fenetres(const Fenetres&) = delete;
    Fenetres& operator=(const Fenetres&) = delete;
    virtual ~Fenetres() = default;

    [[nodiscard]] virtual bool fenetre_existe(std::string_view label) const = 0;
    [[nodiscard]] virtual std::vector<std::string> fenetres() const = 0;
    [[nodiscard]] virtual Resultat<void> demander(std::string_view label, DemandeFenetre demande) = 0;
    [[nodiscard]] virtual Resultat<EtatFenetre> etat_de_la_fenetre(std::string_view label) const = 0;
    [[nodiscard]] virtual std::vector<Moniteur> moniteurs() const = 0;

    // Geometry: positions are the outer top-left corner, sizes the inner area,
    // both in physical pixels unless said otherwise.
    [[nodiscard]] virtual Resultat<Point> position_exterieure(std::string_view label) const = 0;
    [[nodiscard]] virtual Resultat<Taille> taille_interieure(std::string_view label) const = 0;
    [[nodiscard]] virtual Resultat<double> facteur_d_echelle(std::string_view label) const = 0;
    [[nodiscard]] virtual Resultat<std::optional<Moniteur>> moniteur_de_la_fenetre(std::string_view label) const = 0;
    [[nodiscard]] virtual Resultat<std::optional<Moniteur>> moniteur_principal() const = 0;
    [[nodiscard]] virtual Resultat<std::vector<Moniteur>> liste_des_moniteurs() const = 0;

    [[nodiscard]] virtual Resultat<void> fixer_la_taille_physique(std::string_view label, Taille taille) = 0;
    [[nodiscard]] virtual Resultat<void> fixer_la_taille_logique(std::string_view label, Taille taille) = 0;
    [[nodiscard]] virtual Resultat<void> fixer_la_taille_minimale(std::string_view label, Taille logique) = 0;
    // Nothing: no maximum.
    [[nodiscard]] virtual Resultat<void> fixer_la_taille_maximale(std::string_view label,
                                                                  std::optional<Taille> logique) = 0;
    [[nodiscard]] virtual Resultat<void> deplacer(std::string_view label, Point physique) = 0;
    [[nodiscard]] virtual Resultat<void> fixer_redimensionnable(std::string_view label, bool oui) = 0;
    [[nodiscard]] virtual Resultat<void> fixer_maximisable(std::string_view label, bool oui) = 0;
    [[nodiscard]] virtual Resultat<void> fixer_plein_ecran(std::string_view label, bool oui) = 0;
};

// The web views: scripts, new windows with a page, events to the pages. Every
// call is made on the event-loop thread.
class Vues {
public:
    Vues() = default;
    Vues(const Vues&) = delete;
    Vues& operator=(const Vues&) = delete;
    virtual ~Vues() = default;

    [[nodiscard]] virtual Resultat<void> executer_un_script(std::string_view label, std::string_view script) = 0;
    [[nodiscard]] virtual Resultat<void> creer_une_fenetre(const NouvelleFenetre& fenetre) = 0;

    // Hands an event to the listeners of the page of that window; fails when the
    // window does not exist or does not show the shell's own pages (a page that
    // went elsewhere never hears the shell's events).
    [[nodiscard]] Resultat<void> emettre(std::string_view label, std::string_view evenement,
                                         std::string_view charge_json);
    // What the view of that window shows now; fails when there is no such view.
    [[nodiscard]] virtual Resultat<std::string> adresse_actuelle(std::string_view label) const = 0;
    // Where the shell's own pages are served, e.g. "quillmoor://localhost/".
    [[nodiscard]] virtual std::string adresse_des_pages() const = 0;

    [[nodiscard]] virtual std::string version_du_moteur() const = 0;
    // How this copy of the program was installed ("deb", "rpm", "appimage",
    // "nsis"…), when the platform can tell.
    [[nodiscard]] virtual std::optional<std::string> sorte_de_paquet() const { return std::nullopt; }

protected:
    // Runs the event in that window's page, once `emettre` has let it through.
    [[nodiscard]] virtual Resultat<void> livrer_l_evenement(std::string_view label, std::string_view evenement,
                                                            std::string_view charge_json) = 0;
};

// The windows, the event loop and the web views of the shell, for the code
// that needs them all; the rest takes only the seam it uses.
class Coquille : public Boucle, public Fenetres, public Vues {};

// The main window's helpers, the same on every platform.

// Brings the main window forward: show, un-minimise, focus, each request's
// failure ignored. Nothing happens when there is no main window.
void montrer_la_principale(Fenetres& fenetres);

// The main window exists, is not visible and is not minimized (a failed query
// counts as no): it sits closed in the tray. Any thread; waits for the event
// loop when called elsewhere.
[[nodiscard]] bool principale_fermee(Boucle& boucle, const Fenetres& fenetres);

// Opens a URL in the user's browser. Only http and https addresses are handed
// over, on every platform: the desktop would run a program or open a local file
// given by a path or another scheme. Errors:
//   "ouverture impossible : adresse refusee : {url}"
//   "ouverture impossible : {system text}"
class Ouvreur {
public:
    Ouvreur() = default;
    Ouvreur(const Ouvreur&) = delete;
    Ouvreur& operator=(const Ouvreur&) = delete;
    virtual ~Ouvreur() = default;
    [[nodiscard]] Resultat<void> ouvrir(std::string_view url);

protected:
    // Hands the address to the desktop's browser, once `ouvrir` has let it through.
    [[nodiscard]] virtual Resultat<void> lancer(std::string_view url) = 0;
};

} // namespace quillmoor::plateforme

#pragma once

#include "commun/resultat.hpp"

#include <functional>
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

// The windows, the event loop and the web views of the shell. Every call is
// made on the event-loop thread, except `sur_la_boucle`, which any thread may call.
class Coquille {
public:
    Coquille() = default;
    Coquille(const Coquille&) = delete;
    Coquille& operator=(const Coquille&) = delete;
    virtual ~Coquille() = default;

    [[nodiscard]] virtual bool fenetre_existe(std::string_view label) const = 0;
    [[nodiscard]] virtual std::vector<std::string> fenetres() const = 0;
    [[nodiscard]] virtual Resultat<void> demander(std::string_view label, DemandeFenetre demande) = 0;
    [[nodiscard]] virtual Resultat<EtatFenetre> etat_de_la_fenetre(std::string_view label) const = 0;
    [[nodiscard]] virtual std::vector<Moniteur> moniteurs() const = 0;

    // Hands an event to the listeners of the page of that window; fails when the
    // window does not exist or holds no page of the shell.
    [[nodiscard]] virtual Resultat<void> emettre(std::string_view label, std::string_view evenement,
                                                 std::string_view charge_json) = 0;

    // Ends the event loop; the process then exits with this status.
    virtual void sortir(int statut) = 0;
    // Ends the event loop, then starts the program again in place of this process.
    virtual void redemarrer() = 0;

    virtual void sur_la_boucle(std::function<void()> travail) = 0;

    [[nodiscard]] virtual std::string version_du_moteur() const = 0;
};

// Opens a URL in the user's browser.
class Ouvreur {
public:
    Ouvreur() = default;
    Ouvreur(const Ouvreur&) = delete;
    Ouvreur& operator=(const Ouvreur&) = delete;
    virtual ~Ouvreur() = default;
    [[nodiscard]] virtual Resultat<void> ouvrir(std::string_view url) = 0;
};

} // namespace quillmoor::plateforme

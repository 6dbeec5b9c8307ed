// The shell's own commands, matched by exact name.
#include "coquille/commandes.hpp"

#include "bureau/fenetre.hpp"
#include "commun/diagnostic.hpp"
#include "coquille/garde.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/maj_au_lancement.hpp"

#include <algorithm>
#include <array>

namespace quillmoor {
namespace {

void biometric_confirm(Contexte& contexte, const Appel&, const Arguments& args, const Reponse& reponse)
{
    std::string raison{};
    if (!args.lire(reponse, "reason", raison)) {
        return;
    }
    // Asynchronous like on the systems that have it, so the page's promise settles later.
    contexte.coquille.sur_la_boucle(
        [reponse] { reponse(Echec("Confirmation biometrique indisponible sur ce systeme")); });
}

// ---- launch and quitting

void garde_armer(Contexte& contexte, const Appel&, const Arguments& args, const Reponse& reponse)
{
    bool armee{};
    if (!args.lire(reponse, "armee", armee)) {
        return;
    }
    // Told once per change: a quit, an update and a restart wait while it holds.
    if (contexte.etats.obtenir<GardeQuitter>().armee.exchange(armee) != armee) {
        diagnostic("coquille", armee ? "des reglages ne sont pas enregistres : quitter les demandera"
                                     : "plus aucun reglage en attente");
    }
    reponse(Json(nullptr));
}

void quitter(Contexte& contexte, const Appel&, const Arguments&, const Reponse& reponse)
{
    demander_a_quitter(contexte.coquille, contexte.etats.obtenir<GardeQuitter>(), maintenant_ms());
    reponse(Json(nullptr));
}

void quitter_entendu(Contexte& contexte, const Appel&, const Arguments&, const Reponse& reponse)
{
    contexte.etats.obtenir<GardeQuitter>().derniere_demande_ms.exchange(0);
    reponse(Json(nullptr));
}

template <std::atomic<bool> MajAuLancement::*Drapeau>
void drapeau_de_la_page(Contexte& contexte, const Appel&, const Arguments& args, const Reponse& reponse)
{
    bool en_cours{};
    if (!args.lire(reponse, "enCours", en_cours)) {
        return;
    }
    (contexte.etats.obtenir<MajAuLancement>().*Drapeau).store(en_cours);
    reponse(Json(nullptr));
}

// ---- window modes and the splash

template <void (*Operation)(Fenetrage&)>
void operation_de_fenetre(Contexte& contexte, const Appel&, const Arguments&, const Reponse& reponse)
{
    if (contexte.fenetrage != nullptr) {
        Operation(*contexte.fenetrage);
    }
    reponse(Json(nullptr));
}

// The page's launch is over: the program works. A new version on trial is
// kept, and the previous version watching it start is told.
void fin_du_lancement(Contexte& contexte, const Appel& appel, const Arguments& args, const Reponse& reponse)
{
    operation_de_fenetre<finir_le_lancement>(contexte, appel, args, reponse);
    if (contexte.maj != nullptr) {
        maj::programme_pret(*contexte.maj);
    }
}

constexpr std::array<CommandeDe<Contexte>, 9> commandes{{
    {"garde_armer", garde_armer},
    {"quitter", quitter},
    {"quitter_entendu", quitter_entendu},
    {"installation_page_en_cours", drapeau_de_la_page<&MajAuLancement::installation_page_en_cours>},
    {"connexion_en_cours", drapeau_de_la_page<&MajAuLancement::connexion_en_cours>},
    {"fin_du_lancement", fin_du_lancement},
    {"fenetre_principale", operation_de_fenetre<fenetre_principale>},
    {"fenetre_entree", operation_de_fenetre<fenetre_entree>},
    {"biometric_confirm", biometric_confirm},
}};

} // namespace

std::span<const CommandeDe<Contexte>> commandes_de_la_coquille()
{
    return commandes;
}

} // namespace quillmoor

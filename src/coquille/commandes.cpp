// The shell's own commands, matched by exact name.
#include "coquille/commandes.hpp"

#include "bureau/fenetre.hpp"
#include "commun/diagnostic.hpp"
#include "commun/systeme.hpp"
#include "coquille/garde.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/maj_au_lancement.hpp"

#include <algorithm>
#include <array>
#include <chrono>

namespace quillmoor::coquille {
namespace {

using maj::MajAuLancement;

using bureau::fenetre_entree;
using bureau::fenetre_principale;
using bureau::finir_le_lancement;

using pont::Appel;
using pont::Arguments;
using pont::CommandeDe;
using pont::Issue;
using pont::ReponseDifferee;

ReponseDifferee pas_de_biometrie()
{
    co_return Echec("Confirmation biometrique indisponible sur ce systeme");
}

Issue biometric_confirm(Contexte&, const Appel&, const Arguments& args)
{
    std::string raison{};
    if (auto lu = args.lire("reason", raison); !lu) {
        return Echec(lu.error());
    }
    // Asynchronous like on the systems that have it, so the page's promise settles later.
    return pas_de_biometrie();
}

// ---- launch and quitting

Issue garde_armer(Contexte& contexte, const Appel&, const Arguments& args)
{
    bool armee{};
    if (auto lu = args.lire("armee", armee); !lu) {
        return Echec(lu.error());
    }
    // Told once per change: a quit, an update and a restart wait while it holds.
    if (contexte.etats.obtenir<GardeQuitter>().armee.exchange(armee) != armee) {
        diagnostic("coquille", armee ? "des reglages ne sont pas enregistres : quitter les demandera"
                                     : "plus aucun reglage en attente");
    }
    return Json(nullptr);
}

Issue quitter(Contexte& contexte, const Appel&, const Arguments&)
{
    demander_a_quitter(contexte.coquille, contexte.etats.obtenir<GardeQuitter>(), en_ms(contexte.runtime.temps()));
    return Json(nullptr);
}

Issue quitter_entendu(Contexte& contexte, const Appel&, const Arguments&)
{
    contexte.etats.obtenir<GardeQuitter>().derniere_demande_ms.exchange(0);
    return Json(nullptr);
}

template <std::atomic<bool> MajAuLancement::*Drapeau>
Issue drapeau_de_la_page(Contexte& contexte, const Appel&, const Arguments& args)
{
    bool en_cours{};
    if (auto lu = args.lire("enCours", en_cours); !lu) {
        return Echec(lu.error());
    }
    (contexte.etats.obtenir<MajAuLancement>().*Drapeau).store(en_cours);
    return Json(nullptr);
}

// ---- window modes and the splash

template <void (*Operation)(bureau::Fenetrage&)>
Issue operation_de_fenetre(Contexte& contexte, const Appel&, const Arguments&)
{
    Operation(contexte.fenetrage);
    return Json(nullptr);
}

// Once the first screen has had its first requests.
constexpr std::chrono::seconds rendre_apres_le_lancement{10};

asio::awaitable<void> rendre_la_memoire(Runtime& runtime)
{
    co_await runtime.sur_le_pool([] { systeme::rendre_la_memoire_liberee(); });
}

// The page's launch is over. What the launch used and let go (the unpacking's buffers, WebKit's start) goes back to the
// system: the program may now sit in the tray for days.
Issue fin_du_lancement(Contexte& contexte, const Appel& appel, const Arguments& args)
{
    auto issue = operation_de_fenetre<finir_le_lancement>(contexte, appel, args);
    if (!contexte.memoire_rendue.exchange(true)) {
        contexte.coquille.apres(rendre_apres_le_lancement,
                                [&runtime = contexte.runtime] { runtime.lancer(rendre_la_memoire(runtime)); });
    }
    return issue;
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

} // namespace quillmoor::coquille

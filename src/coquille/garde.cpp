/*
 * Settles quit requests, restarts the shell makes itself, and closing the main window. Quitting
 * and restarting consult the same guard, whose atomics are read without a lock. A quit request
 * records its time there; nothing here resets that time or the armed flag.
 */
#include "coquille/garde.hpp"

#include "plateforme/coquille.hpp"

#include <utility>

namespace quillmoor::coquille {
namespace {

constexpr std::uint64_t repetition_ms = 500;
constexpr std::uint64_t page_muette_ms = 10'000;

} // namespace

void demander_a_quitter(plateforme::Coquille& coquille, GardeQuitter& garde, std::uint64_t maintenant)
{
    // The new time goes in before the decision, so an ignored click still moves the reference:
    // after clicks at 1000 and 1400 ms, one at 1800 is ignored too.
    const std::uint64_t precedente = garde.derniere_demande_ms.exchange(maintenant);
    const std::uint64_t ecart = maintenant >= precedente ? maintenant - precedente : 0;
    if (precedente != 0 && ecart < repetition_ms) {
        return; // a double click on "quitter"
    }
    // With the guard armed, a repeat after 3000 ms skips this branch and exits, while one after
    // 10001 ms asks the page again. A failed emission also falls through to the exit.
    if (garde.armee.load() && (precedente == 0 || ecart > page_muette_ms)) {
        montrer_la_principale(coquille);
        if (coquille.emettre("main", "bureau:quitter", "null")) {
            return; // the page decides
        }
    }
    coquille.sortir(0);
}

std::optional<std::string_view> raison_d_attendre(const GardeQuitter& garde, const maj::MajAuLancement& maj)
{
    if (garde.armee.load()) {
        return "des reglages ne sont pas enregistres";
    }
    if (maj.connexion_en_cours.load()) {
        return "une connexion attend son retour";
    }
    if (maj.installation_page_en_cours.load()) {
        return "la page installe deja";
    }
    return std::nullopt;
}

interface::AvantLaRelance avant_la_relance(const maj::MajAuLancement& maj, const GardeQuitter& garde,
                                           maj::DossierDeDonnees dossier, Horloge horloge)
{
    // The closures hold references to maj and garde, which must outlive the returned value;
    // dossier and horloge are moved in.
    return {
        .lancement_cache = [&maj] { return maj.demarrage_cache.load(); },
        .maj_en_cours = [&maj] { return maj.maj_en_cours.load() || maj.installation_page_en_cours.load(); },
        .raison_d_attendre = [&maj, &garde] { return raison_d_attendre(garde, maj); },
        .poser_la_marque = [d = std::move(dossier), h = std::move(horloge)] { maj::poser_la_marque(d, h); },
    };
}

void gerer_la_fermeture(plateforme::Fenetres& fenetres, plateforme::EvenementFenetre& evenement)
{
    if (evenement.type != plateforme::TypeEvenementFenetre::fermeture_demandee || evenement.label != "main") {
        return;
    }
    evenement.empecher_la_fermeture = true;
    (void)fenetres.demander("main", plateforme::DemandeFenetre::cacher); // nothing to do if it fails
}

} // namespace quillmoor::coquille

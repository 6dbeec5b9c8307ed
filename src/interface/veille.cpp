/*
 * Keeps the stored interface current in the background: a loop runs a cycle, logs its message,
 * then waits on the runtime. A cycle fetches through chercher_une_interface under the shared
 * `en_cours` flag, then looks in the folder for a usable bundle. If there is one, and the closed
 * window and the rest of the shell allow it, a restart is posted to the event loop.
 */
#include "interface/veille.hpp"

#include "interface/recherche.hpp"

#include "commun/diagnostic.hpp"
#include "commun/drapeau.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "interface/etat.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillmoor::interface {
namespace {

constexpr std::chrono::seconds attente_apres_un_premier_message{60};

// The newest stored bundle above the reference that was never refused.
std::optional<Version> paquet_pret(const std::filesystem::path& dossier, const Version& reference)
{
    const Etat etat = lire_l_etat(dossier);
    for (Version& v : lister_les_paquets(dossier)) { // newest first
        // The list is sorted, so the first version at or below the reference ends the search. With
        // reference 1.2.0, bundles 1.4.0, 1.3.0 and 1.1.0 stored, and 1.4.0 refused, the answer is
        // 1.3.0.
        if (v <= reference) {
            break;
        }
        if (std::ranges::find(etat.refusees, v.texte()) == etat.refusees.end()) {
            return std::move(v);
        }
    }
    return std::nullopt;
}

} // namespace

asio::awaitable<std::optional<std::string>> cycle_de_veille(VeilleDeLInterface& c, bool relance_permise)
{
    InterfaceDuLancement& interface = c.interface;
    if (!interface.dossier || !interface.cle) {
        co_return std::nullopt;
    }
    const Version reference = version_de_reference(interface);
    {
        // The exchange tests and raises the flag in one step, so two overlapping cycles cannot
        // both go on. The guard comes after this test: built earlier, it would make the losing
        // cycle lower the winner's flag on leaving.
        if (interface.en_cours.exchange(true)) {
            co_return std::nullopt; // another cycle is running
        }
        const BaisserEnSortant fin(interface.en_cours);
        const auto issue = co_await chercher_une_interface(c, reference);
        if (!issue) {
            co_return issue.error();
        }
        if (*issue) {
            diagnostic("interface", fmt::format("{} telechargee", **issue));
        }
    }
    // Asks the folder rather than `issue`, so a bundle stored by an earlier cycle still counts
    // when this check brought nothing new.
    const auto pret = paquet_pret(*interface.dossier, reference);
    if (!pret) {
        co_return std::nullopt;
    }
    if (!relance_permise || !plateforme::principale_fermee(c.boucle, c.fenetres) || c.relance.maj_en_cours()) {
        co_return std::nullopt; // it waits for the next launch
    }
    if (const auto raison = c.relance.raison_d_attendre()) {
        co_return fmt::format("{} prete, laissee au lancement suivant : {}", pret->texte(), *raison);
    }
    diagnostic("interface", fmt::format("{} prete, fenetre fermee : redemarrage", pret->texte()));
    c.relance.poser_la_marque();
    c.boucle.sur_la_boucle([&boucle = c.boucle] { boucle.redemarrer(); });
    co_return std::nullopt;
}

asio::awaitable<void> veiller_sur_l_interface(VeilleDeLInterface& c, std::chrono::milliseconds periode)
{
    // The first cycle restarts only a launch that is itself a hidden restart:
    // a user who just opened the application keeps it.
    bool relance_permise = c.relance.lancement_cache();
    for (bool premier = true;; premier = false) {
        const auto message = co_await cycle_de_veille(c, relance_permise);
        if (message) {
            diagnostic("interface", *message);
        }
        const auto attente = premier && message ? std::chrono::milliseconds(attente_apres_un_premier_message) : periode;
        const bool arrivee = co_await c.runtime.attendre(attente);
        if (!arrivee) {
            co_return; // the runtime is stopping
        }
        relance_permise = true;
    }
}

} // namespace quillmoor::interface

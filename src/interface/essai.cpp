/*
 * Settles the trial of the served bundle, either by the page's confirmation or by a watch that
 * runs out of counted seconds. Both sides swap `a_l_essai` to false, and the one that finds it
 * true alone goes on to change etat.json and delete bundles. Each reads the state afresh from
 * disk, changes it in memory, then writes it back before deleting files.
 */
#include "interface/essai.hpp"

#include "commun/diagnostic.hpp"
#include "commun/version.hpp"
#include "interface/dossier_de_l_interface.hpp"
#include "interface/etat.hpp"
#include "plateforme/boucle.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>

namespace quillmoor::interface {
namespace {

// On the event-loop thread: a failed query, a hidden or a minimized window counts nothing.
bool principale_en_vue(const plateforme::Fenetres& fenetres)
{
    if (!fenetres.fenetre_existe("main")) {
        return false;
    }
    const auto etat = fenetres.etat_de_la_fenetre("main");
    return etat && etat->visible && !etat->minimisee;
}

// The refusal is recorded before the files go and before the restart is queued, so that the next
// launch can find the version in `refusees`.
void refuser_apres_l_essai(InterfaceDuLancement& interface, plateforme::Boucle& boucle, std::uint32_t secondes)
{
    if (!interface.a_l_essai.exchange(false)) {
        return; // the page confirmed first
    }
    if (!interface.version || !interface.dossier) {
        return;
    }
    Etat etat = lire_l_etat(*interface.dossier);
    refuser_la_version(etat, *interface.version);
    ecrire_l_etat(*interface.dossier, etat);
    if (const auto v = lire_la_version(*interface.version)) {
        retirer_le_paquet(*interface.dossier, *v);
    }
    diagnostic("interface",
               fmt::format("{} refusee : la page n'a pas demarre en {} s, redemarrage", *interface.version, secondes));
    boucle.sur_la_boucle([&boucle] { boucle.redemarrer(); });
}

} // namespace

void confirmer_l_interface(InterfaceDuLancement& interface, std::string_view label)
{
    // Tested before the swap, so that a report from another window cannot use up the trial flag.
    if (label != "main") {
        return;
    }
    if (!interface.a_l_essai.exchange(false) || !interface.version || !interface.dossier) {
        return;
    }
    const auto& dossier = *interface.dossier;
    Etat etat = lire_l_etat(dossier);
    confirmer_la_version(etat, *interface.version);
    ecrire_l_etat(dossier, etat);
    if (const auto confirmee = lire_la_version(*interface.version)) {
        for (const Version& w : lister_les_paquets(dossier)) {
            if (w < *confirmee) {
                retirer_le_paquet(dossier, w);
            }
        }
    }
    diagnostic("interface", fmt::format("{} confirmee", *interface.version));
}

DureesDeLEssai durees_de_l_essai(const char* valeur)
{
    DureesDeLEssai durees;
    if (valeur == nullptr) {
        return durees;
    }
    const std::string_view texte(valeur);
    std::uint32_t secondes = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), secondes);
    // The whole text must be a number that fits: "5" gives 5 seconds, while "5s", "0" and
    // "4294967296" keep the default 30.
    if (erreur == std::errc() && fin == texte.data() + texte.size() && secondes > 0) {
        durees.secondes = secondes;
    }
    return durees;
}

// The references are used after each suspension, so the objects must outlive the coroutine.
asio::awaitable<void> surveiller_l_essai(InterfaceDuLancement& interface, plateforme::Boucle& boucle,
                                         plateforme::Fenetres& fenetres, Runtime& runtime, DureesDeLEssai durees)
{
    std::uint32_t comptees = 0;
    while (comptees < durees.secondes) {
        const bool arrivee = co_await runtime.attendre(std::chrono::seconds(1));
        if (!arrivee) {
            co_return; // the runtime is stopping
        }
        if (!interface.a_l_essai.load()) {
            co_return; // confirmed
        }
        // A tick counts only if the window is in view when it ends: with 30 to reach and 10 spent
        // hidden, the refusal comes after about 40.
        if (sur_la_boucle_et_attendre(boucle, [&fenetres] { return principale_en_vue(fenetres); })) {
            ++comptees;
        }
    }
    // A confirmation may still land after the last check of the flag; the swap inside this call
    // settles it.
    refuser_apres_l_essai(interface, boucle, durees.secondes);
}

} // namespace quillmoor::interface

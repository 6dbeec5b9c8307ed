/*
 * Stands in for the desktop's credential store, notifications, start with the system and tray,
 * keeping everything in plain members that tests set and inspect. A call first looks at the
 * failure the test has planned, then validates its input, and changes the recorded state last, so
 * a call that fails leaves that state as it was. Only the credential store takes a lock around its
 * calls; the other parts rely on their caller for ordering between threads.
 */
#include "memoire/bureau_memoire.hpp"

#include "commun/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillmoor::memoire {
namespace {

// Builds the map key with the user first: user "ana" and service "jeton" give "ana.jeton". Tests
// that fill or read `secrets` directly must use the same form.
std::string cle(const plateforme::EntreeDuTrousseau& e)
{
    return e.utilisateur + "." + e.service;
}

} // namespace

Resultat<std::optional<std::string>> CoffreMemoire::lire(const plateforme::EntreeDuTrousseau& entree)
{
    std::scoped_lock v(verrou_);
    if (indisponible) {
        return Echec(*indisponible);
    }
    auto it = secrets.find(cle(entree));
    // An absent entry is a success holding an empty optional, which callers can tell apart from a
    // store that cannot be reached.
    return it == secrets.end() ? std::optional<std::string>{} : std::optional(it->second);
}

Resultat<void> CoffreMemoire::ecrire(const plateforme::EntreeDuTrousseau& entree, std::string_view secret)
{
    std::scoped_lock v(verrou_);
    if (indisponible) {
        return Echec(*indisponible);
    }
    secrets[cle(entree)] = std::string(secret);
    // Counts successful writes, including one that stores the same secret again.
    ++ecritures;
    return {};
}

Resultat<bool> CoffreMemoire::effacer(const plateforme::EntreeDuTrousseau& entree)
{
    std::scoped_lock v(verrou_);
    if (indisponible) {
        return Echec(*indisponible);
    }
    // Erasing an entry that is not there succeeds with false; true means something was removed.
    return secrets.erase(cle(entree)) > 0;
}

// Calls `fin` once on either path, before returning. A refused notification is not added to
// `montrees`, and an accepted one is already there when `fin` runs.
void NotificationsMemoire::notifier(std::string_view titre, std::string_view corps, Fin fin)
{
    if (refus) {
        fin(Echec(*refus));
        return;
    }
    montrees.emplace_back(titre, corps);
    fin({});
}

Resultat<bool> DemarrageMemoire::actif()
{
    if (refus_de_lecture) {
        return Echec(*refus_de_lecture);
    }
    // Both conditions count: an entry that exists but was cut off by the user reads as inactive.
    return entree && !coupee_par_l_utilisateur;
}

Resultat<void> DemarrageMemoire::activer()
{
    if (refus_d_ecriture) {
        return Echec(*refus_d_ecriture);
    }
    entree = true;
    // Enabling also lifts the user's cut; otherwise `actif` would still answer false after a
    // successful call. Disabling leaves that flag alone.
    coupee_par_l_utilisateur = false;
    return {};
}

Resultat<void> DemarrageMemoire::desactiver()
{
    if (refus_d_ecriture) {
        return Echec(*refus_d_ecriture);
    }
    entree = false;
    return {};
}

namespace {

// As the desktops' own: their texts are UTF-8.
constexpr const char* hors_utf8 = "texte invalide : pas de l'UTF-8";

// Stops at the first text item that is not UTF-8 and names its position counted from 1, so a bad
// item at index 2 is reported as "element 3". Items of other kinds are not checked, and an empty
// menu passes.
Resultat<void> valider_le_menu(const plateforme::MenuDuPlateau& menu)
{
    for (std::size_t i = 0; i < menu.size(); ++i) {
        if (menu[i].genre == plateforme::ElementDeMenu::Genre::texte && !est_de_l_utf8(menu[i].texte)) {
            return Echec(fmt::format("element {} : {}", i + 1, hors_utf8));
        }
    }
    return {};
}

} // namespace

Resultat<void> PlateauMemoire::creer(plateforme::IconeDuPlateau icone)
{
    if (refus) {
        return Echec(*refus);
    }
    if (existe(icone.identifiant)) {
        return Echec(fmt::format("icone du plateau impossible : {} existe deja", icone.identifiant));
    }
    if (!est_de_l_utf8(icone.bulle)) {
        return Echec(fmt::format("icone du plateau impossible : bulle : {}", hors_utf8));
    }
    if (auto valide = valider_le_menu(icone.menu); !valide) {
        return Echec(fmt::format("icone du plateau impossible : menu : {}", valide.error()));
    }
    // Reached only once every check has passed; the identifier is therefore unique in `icones`,
    // which the lookups by identifier below count on.
    icones.push_back(std::move(icone));
    return {};
}

bool PlateauMemoire::existe(std::string_view identifiant) const
{
    return std::ranges::any_of(icones, [&](const auto& i) { return i.identifiant == identifiant; });
}

Resultat<void> PlateauMemoire::remplacer_le_menu(std::string_view identifiant, plateforme::MenuDuPlateau menu)
{
    if (refus) {
        return Echec(*refus);
    }
    auto it = std::ranges::find_if(icones, [&](const auto& i) { return i.identifiant == identifiant; });
    if (it == icones.end()) {
        return Echec(fmt::format("icone de plateau introuvable : {}", identifiant));
    }
    // Checked after the lookup, so an unknown icon is reported as such even when the menu is
    // invalid too. The old menu stays in place on failure.
    if (auto valide = valider_le_menu(menu); !valide) {
        return Echec(fmt::format("menu du plateau impossible : {}", valide.error()));
    }
    it->menu = std::move(menu);
    // Counts successful menu replacements only; creating an icon or changing its tooltip does not
    // move it.
    ++remplacements;
    return {};
}

Resultat<void> PlateauMemoire::changer_la_bulle(std::string_view identifiant, std::string bulle)
{
    if (refus) {
        return Echec(*refus);
    }
    auto it = std::ranges::find_if(icones, [&](const auto& i) { return i.identifiant == identifiant; });
    if (it == icones.end()) {
        return Echec(fmt::format("icone de plateau introuvable : {}", identifiant));
    }
    if (!est_de_l_utf8(bulle)) {
        return Echec(fmt::format("bulle : {}", hors_utf8));
    }
    it->bulle = std::move(bulle);
    return {};
}

} // namespace quillmoor::memoire

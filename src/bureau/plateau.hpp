#pragma once

// The tray icon and its two-entry menu, in French or English.
#include "commun/resultat.hpp"
#include "plateforme/boucle.hpp"
#include "plateforme/coquille.hpp"
#include "plateforme/plateau.hpp"

#include <functional>
#include <string_view>

namespace quillmoor::bureau {

// Every menu text of one language, in this order. The tray shows two of them
// (`quitter` and `afficher`); the others serve the application menus of other systems.
struct TextesDesMenus {
    std::string_view a_propos_de;
    std::string_view services;
    std::string_view masquer;
    std::string_view masquer_les_autres;
    std::string_view tout_afficher;
    std::string_view quitter;
    std::string_view edition;
    std::string_view annuler;
    std::string_view retablir;
    std::string_view couper;
    std::string_view copier;
    std::string_view coller;
    std::string_view tout_selectionner;
    std::string_view presentation;
    std::string_view plein_ecran;
    std::string_view fenetre;
    std::string_view reduire;
    std::string_view fermer_la_fenetre;
    std::string_view ouvrir;
    std::string_view a_propos;
    std::string_view afficher;
};

inline constexpr TextesDesMenus textes_francais{
    "À propos de Quillmoor",
    "Services",
    "Masquer Quillmoor",
    "Masquer les autres",
    "Tout afficher",
    "Quitter Quillmoor",
    "Édition",
    "Annuler",
    "Rétablir",
    "Couper",
    "Copier",
    "Coller",
    "Tout sélectionner",
    "Présentation",
    "Plein écran",
    "Fenêtre",
    "Réduire",
    "Fermer la fenêtre",
    "Ouvrir Quillmoor",
    "À propos",
    "Afficher Quillmoor",
};

inline constexpr TextesDesMenus textes_anglais{
    "About Quillmoor",
    "Services",
    "Hide Quillmoor",
    "Hide Others",
    "Show All",
    "Quit Quillmoor",
    "Edit",
    "Undo",
    "Redo",
    "Cut",
    "Copy",
    "Paste",
    "Select All",
    "View",
    "Enter Full Screen",
    "Window",
    "Minimize",
    "Close Window",
    "Open Quillmoor",
    "About",
    "Show Quillmoor",
};

inline constexpr std::string_view identifiant_du_plateau = "main";

// English for exactly "en", French for anything else.
[[nodiscard]] const TextesDesMenus& textes_des_menus(std::string_view langue);

// "afficher", a separator, "quitter".
[[nodiscard]] plateforme::MenuDuPlateau construire_le_menu(const TextesDesMenus& textes);

// Start-up: the icon "main" with the French menu. A left click and "afficher"
// bring the main window forward; "quitter" is a quit request through the guard.
[[nodiscard]] Resultat<void> creer_le_plateau(plateforme::Plateau& plateau, plateforme::Fenetres& fenetres,
                                              std::function<void()> demander_a_quitter);

// Rebuilds the menu in the page's language, on the event-loop thread (waiting
// for it from any other thread). Nothing to do when there is no icon.
[[nodiscard]] Resultat<void> langue_des_menus(plateforme::Plateau& plateau, plateforme::Boucle& boucle,
                                              std::string_view langue);

} // namespace quillmoor::bureau

#pragma once

// What every back end of the windows and views seams answers alike, run against
// the in-memory platform and the GTK back end (under Xvfb). Called on the
// event-loop thread, with the hidden main window built by the application.
#include "plateforme/coquille.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmoor::memoire {

inline void verifier_le_contrat_des_fenetres(plateforme::Coquille& c)
{
    using plateforme::DemandeFenetre;

    // The main window exists, hidden; no other does.
    EXPECT_TRUE(c.fenetre_existe("main"));
    EXPECT_FALSE(c.fenetre_existe("inconnue"));
    const auto labels = c.fenetres();
    EXPECT_NE(std::ranges::find(labels, "main"), labels.end());
    const auto cachee = c.etat_de_la_fenetre("main");
    ASSERT_TRUE(cachee.has_value());
    EXPECT_FALSE(cachee->visible);

    // Show and hide reach the state at once.
    ASSERT_TRUE(c.demander("main", DemandeFenetre::montrer));
    EXPECT_TRUE(c.etat_de_la_fenetre("main")->visible);
    ASSERT_TRUE(c.demander("main", DemandeFenetre::cacher));
    EXPECT_FALSE(c.etat_de_la_fenetre("main")->visible);

    // A resizable flag set is the one read back.
    ASSERT_TRUE(c.fixer_redimensionnable("main", false));
    EXPECT_FALSE(c.etat_de_la_fenetre("main")->redimensionnable);
    ASSERT_TRUE(c.fixer_redimensionnable("main", true));
    EXPECT_TRUE(c.etat_de_la_fenetre("main")->redimensionnable);

    // A window that does not exist is an error for every call, never a crash.
    EXPECT_FALSE(c.demander("inconnue", DemandeFenetre::montrer));
    EXPECT_FALSE(c.etat_de_la_fenetre("inconnue"));
    EXPECT_FALSE(c.taille_interieure("inconnue"));
    EXPECT_FALSE(c.deplacer("inconnue", {1, 2}));
    EXPECT_FALSE(c.executer_un_script("inconnue", "1"));
    EXPECT_FALSE(c.emettre("inconnue", "evenement", "null"));

    // A new window with its label; a second with the same label is refused.
    const plateforme::NouvelleFenetre nouvelle{
        .label = "contrat",
        .page = "lancement.html",
        .titre = "Contrat",
        .taille_logique = {240, 240},
        .decoree = false,
        .dans_la_barre_des_taches = false,
    };
    ASSERT_TRUE(c.creer_une_fenetre(nouvelle));
    EXPECT_TRUE(c.fenetre_existe("contrat"));
    EXPECT_FALSE(c.creer_une_fenetre(nouvelle));
}

} // namespace quillmoor::memoire

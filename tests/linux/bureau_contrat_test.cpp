// The seams' contract against the GTK back end, in the private session (Xvfb,
// D-Bus): the cases the in-memory platform passes too.
#include "memoire/contrat_des_fenetres.hpp"
#include "plateforme/linux/application_gtk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

TEST(ContratDesFenetres, SousGtk)
{
    plateforme::ReglagesDesFacilites reglages{
        .nom_du_produit = "Contrat",
        .identifiant = "fr.brenvik.contrat",
        .nom_au_demarrage = "Contrat",
        .fenetre_principale = {.label = "main",
                               .contenu = "index.html",
                               .titre = "Contrat",
                               .largeur = 860,
                               .hauteur = 640,
                               .largeur_min = 860,
                               .hauteur_min = 640},
    };
    auto application = plateforme::systeme::creer_application_gtk(reglages, {});
    bool verifie = false;
    plateforme::Crochets crochets;
    // The contract is checked from inside the running application, since this hook is called
    // during executer. It captures locals by reference, which is sound because they outlive that
    // call.
    crochets.installation = [&]() -> Resultat<void> {
        memoire::verifier_le_contrat_des_fenetres(*application);
        verifie = true;
        // Requests the end with status 0, the value that executer is expected to return below.
        application->sortir(0);
        return {};
    };
    // argv needs writable characters, so the name lives in a string that outlasts the call; the
    // closing null pointer is not counted in argc.
    std::string programme = "quillmoor-contrat";
    std::vector<char*> argv{programme.data(), nullptr};
    const auto statut = application->executer(1, argv.data(), std::move(crochets));
    ASSERT_TRUE(statut.has_value()) << statut.error();
    EXPECT_EQ(*statut, 0);
    // A status of 0 alone would not show that the hook ran to the end of the checks.
    EXPECT_TRUE(verifie);
}

} // namespace
} // namespace quillmoor

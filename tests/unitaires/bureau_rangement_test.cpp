#include "bureau/rangement.hpp"
#include "coquille/garde.hpp"
#include "memoire/bureau_memoire.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

using plateforme::TypeEvenementFenetre;

// One step of what happens around the main window.
enum class Pas { fermer, focus, hote_arrive, hote_part };

struct Attendu {
    bool visible;
    bool minimisee;
    int demandes_de_sortie;
};

// The window is shown, then the steps run as start-up wires them: the close
// goes through the shell's own close rule when nothing kept it open.
TEST(RangementDeLaPrincipale, AvecOuSansHoteLaFenetreFermeeGardeUnRetourEtUneSortie)
{
    struct Cas {
        const char* nom;
        bool hote;
        std::vector<Pas> pas;
        Attendu attendu;
        int lignes;
    };
    const std::vector<Cas> cas{
        {"with a host, into the tray", true, {Pas::fermer}, {false, false, 0}, 0},
        {"without a host, minimized", false, {Pas::fermer}, {true, true, 0}, 1},
        {"closed again without coming back: a quit request", false, {Pas::fermer, Pas::fermer}, {true, true, 1}, 1},
        {"back to it, then closed: minimized again", false, {Pas::fermer, Pas::focus, Pas::fermer}, {true, true, 0}, 1},
        {"a host appears: it takes the minimized window", false, {Pas::fermer, Pas::hote_arrive}, {false, true, 0}, 1},
        {"the host goes: the window it held comes back minimized",
         true,
         {Pas::fermer, Pas::hote_part},
         {true, true, 0},
         1},
        {"the host goes while the window shows: nothing", true, {Pas::hote_part}, {true, false, 0}, 0},
        {"a host appears after the user came back: nothing",
         false,
         {Pas::fermer, Pas::focus, Pas::hote_arrive},
         {true, false, 0},
         1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::CoquilleMemoire coquille;
        coquille.etats["main"].visible = true;
        memoire::PlateauMemoire plateau;
        plateau.hote = c.hote;
        int demandes_de_sortie = 0;
        bureau::RangementDeLaPrincipale rangement(coquille, coquille, plateau, [&] { ++demandes_de_sortie; });
        plateau.suivre_l_hote([&](bool present) { rangement.changement_d_hote(present); });
        memoire::JournalDErreurs journal;

        for (const Pas pas : c.pas) {
            switch (pas) {
            case Pas::fermer: {
                plateforme::EvenementFenetre fermeture{.label = "main",
                                                       .type = TypeEvenementFenetre::fermeture_demandee};
                rangement.recevoir(fermeture);
                if (!fermeture.empecher_la_fermeture) {
                    coquille::gerer_la_fermeture(coquille, fermeture);
                }
                EXPECT_TRUE(fermeture.empecher_la_fermeture) << "the main window is never destroyed";
                break;
            }
            case Pas::focus: {
                montrer_la_principale(coquille);
                plateforme::EvenementFenetre focus{.label = "main", .type = TypeEvenementFenetre::focus_gagne};
                rangement.recevoir(focus);
                break;
            }
            case Pas::hote_arrive: plateau.changer_d_hote(true); break;
            case Pas::hote_part: plateau.changer_d_hote(false); break;
            }
        }

        const auto& etat = coquille.etats["main"];
        EXPECT_EQ(etat.visible, c.attendu.visible);
        EXPECT_EQ(etat.minimisee, c.attendu.minimisee);
        EXPECT_EQ(demandes_de_sortie, c.attendu.demandes_de_sortie);
        const auto lignes = journal.lignes();
        EXPECT_EQ(lignes.size(), static_cast<std::size_t>(c.lignes));
        for (const auto& ligne : lignes) {
            EXPECT_EQ(ligne, "[plateau] aucune zone de notification : la fenetre fermee reste reduite dans la barre "
                             "des taches, et la fermer encore quitte Quillmoor");
        }
    }
}

} // namespace
} // namespace quillmoor

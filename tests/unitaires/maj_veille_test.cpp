// The update watch between its periods: it looks for a release only while the
// main window sits closed in the tray.
#include "coquille/garde.hpp"
#include "coquille/garde_quitter.hpp"
#include "maj/maj_au_lancement.hpp"
#include "maj/tache.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/maj_memoire.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace quillmoor {
namespace {

using maj::MajAuLancement;

using namespace quillmoor::coquille;

using namespace std::chrono_literals;
using ::testing::IsEmpty;

// A safety net only: a watch that never asks fails instead of hanging.
constexpr auto filet = 30s;

constexpr std::string_view adresse_du_document = "https://versions.test/updates/latest.json";

// With the window in front of the user the page offers releases itself; the
// watch neither installs under it nor repeats a failing check's line.
TEST(VeilleDeLaMaj, WithTheWindowVisibleNothingIsLookedForNorInstalled)
{
    struct Cas {
        const char* nom;
        memoire::ReponseJouee reponse;
    };
    const Cas cas[] = {
        {"a release is published",
         {.morceaux = {memoire::document_de_version("0.1.175", "linux-x86_64", "https://cdn/q", "c2ln")}}},
        {"the check fails", {.erreur = "hote introuvable"}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::CoquilleMemoire coquille; // its loop runs on this thread
        coquille.etats["main"].visible = true;
        MajAuLancement maj;
        GardeQuitter garde;
        memoire::ReseauMemoire reseau;
        reseau.repondre(adresse_du_document, c.reponse);
        memoire::InstallateurMemoire installateur;
        maj::FaciliteDeMaj facilite(reseau, installateur,
                                    maj::ReglagesDeMaj{.point_d_acces = std::string(adresse_du_document),
                                                       .cle_publique = "Y2xl",
                                                       .version_courante = "0.1.174"});
        Runtime runtime{1, 1};
        maj::ContexteDeMaj contexte{
            .boucle = coquille,
            .fenetres = coquille,
            .vues = coquille,
            .maj = maj,
            .raison_d_attendre = [&] { return raison_d_attendre(garde, maj); },
            .facilite = facilite,
            .runtime = runtime,
            .enregistrer_la_place = {},
            .dossier = [] { return std::nullopt; },
        };
        // A period may be waiting for the loop when the row ends: the loop
        // goes on answering while another thread stops the runtime.
        struct Arret {
            memoire::CoquilleMemoire& coquille;
            Runtime& runtime;
            ~Arret()
            {
                std::atomic<bool> arrete{false};
                std::thread arret([this, &arrete] {
                    runtime.arreter();
                    arrete = true;
                    coquille.sur_la_boucle([] {}); // wakes the loop below
                });
                while (!arrete) {
                    (void)coquille.executer_la_boucle(filet);
                }
                arret.join();
            }
        } arret{coquille, runtime};
        memoire::JournalDErreurs journal("[maj]");

        runtime.lancer(maj::veiller_sur_la_maj(contexte, 1ms));
        // Each period asks the loop about the window; the third question comes
        // only once the first two periods are over.
        for (int question = 0; question < 3; ++question) {
            ASSERT_TRUE(coquille.executer_la_boucle(filet));
        }

        EXPECT_THAT(reseau.adresses(), IsEmpty()) << "no check while the user can see the window";
        EXPECT_EQ(installateur.remplacements, 0);
        EXPECT_EQ(maj.etape(), std::nullopt);
        EXPECT_THAT(journal.lignes(), IsEmpty());
    }
}

} // namespace
} // namespace quillmoor

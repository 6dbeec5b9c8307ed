/*
 * Checks how a link of the application's scheme is picked out of a command line, remembered, and
 * passed to the page when the program is launched a second time. The first test calls the parser
 * alone, the second the object that keeps the current links. The third runs a whole second launch
 * against an in-memory shell and a real log file, then looks at the event, the log line and the
 * window. The tests share the list of accepted schemes and no other state.
 */
#include "bureau/liens_profonds.hpp"
#include "commun/journal.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using namespace quillmoor::bureau;

using plateforme::DemandeFenetre;

const std::vector<std::string> schemas{"brenvik"};

TEST(LiensProfonds, LigneDeCommande)
{
    struct Cas {
        const char* nom;
        std::vector<std::string> arguments;
        std::optional<std::string> lien;
    };
    // Contains an underscore, a dot, a hyphen and a percent escape; "%2E" has to come back as
    // written, not decoded to a dot.
    const std::string rappel = "brenvik://auth/callback?code=abc_1.def-2%2E";
    // A link is accepted only as the single argument after the program name, so the same link
    // given twice yields nothing. The scheme is compared whole and without regard to case:
    // "brenvikx" and "brenvi" both fail, while "BRENVIK" passes and keeps its capitals. A space, a
    // final newline or a byte that is not UTF-8 refuses the whole link.
    const Cas cas[] = {
        {"rappel de connexion", {"quillmoor", rappel}, rappel},
        {"resultat de liaison",
         {"quillmoor", "brenvik://open/account/?linked=ok&provider=github"},
         "brenvik://open/account/?linked=ok&provider=github"},
        {"schema en majuscules, texte inchange",
         {"quillmoor", "BRENVIK://auth/callback?code=a.b"},
         "BRENVIK://auth/callback?code=a.b"},
        {"aucun argument", {"quillmoor"}, std::nullopt},
        {"deux arguments", {"quillmoor", rappel, rappel}, std::nullopt},
        {"rien du tout", {}, std::nullopt},
        {"autre schema", {"quillmoor", "https://brenvik.fr/auth"}, std::nullopt},
        {"schema prefixe", {"quillmoor", "brenvikx://auth"}, std::nullopt},
        {"schema tronque", {"quillmoor", "brenvi://auth"}, std::nullopt},
        {"sans deux-points", {"quillmoor", "brenvik"}, std::nullopt},
        {"une option", {"quillmoor", "--brenvik://x"}, std::nullopt},
        {"un chemin", {"quillmoor", "/home/u/brenvik:x"}, std::nullopt},
        {"espace dans le lien", {"quillmoor", "brenvik://auth/callback?code=a b"}, std::nullopt},
        {"saut de ligne final", {"quillmoor", rappel + "\n"}, std::nullopt},
        {"pas de l'UTF-8", {"quillmoor", "brenvik://auth/\xff"}, std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(lien_de_la_ligne(c.arguments, schemas), c.lien);
    }
}

TEST(LiensProfonds, LiensActuels)
{
    LiensProfonds liens(schemas);
    EXPECT_TRUE(liens.actuels().empty());
    liens.recevoir({"quillmoor", "brenvik://auth/callback?code=a.b"});
    EXPECT_EQ(liens.actuels(), std::vector<std::string>{"brenvik://auth/callback?code=a.b"});
    liens.recevoir({"quillmoor"});
    EXPECT_EQ(liens.actuels(), std::vector<std::string>{"brenvik://auth/callback?code=a.b"})
        << "un lancement sans lien garde le lien actuel";
    // A new link replaces the former one; the list does not grow.
    liens.recevoir({"quillmoor", "brenvik://open/account?linked=error&provider=x"});
    EXPECT_EQ(liens.actuels(), std::vector<std::string>{"brenvik://open/account?linked=error&provider=x"});
}

TEST(LiensProfonds, DeuxiemeLancement)
{
    struct Cas {
        const char* nom;
        std::vector<std::string> arguments;
        // A null pointer means that no event may be sent.
        const char* charge; // of the event, or nothing
        const char* au_journal;
    };
    const Cas cas[] = {
        {"un lien",
         {"quillmoor", "brenvik://auth/callback?code=x.y"},
         R"(["brenvik://auth/callback?code=x.y"])",
         "[liens] deuxieme lancement : lien brenvik://auth/callback transmis a la page"},
        {"sans argument", {"quillmoor"}, nullptr, "[liens] deuxieme lancement sans lien"},
        {"deux arguments",
         {"quillmoor", "brenvik://a", "brenvik://b"},
         nullptr,
         "[liens] deuxieme lancement sans lien"},
        {"pas un lien du schema", {"quillmoor", "https://brenvik.fr"}, nullptr, "[liens] deuxieme lancement sans lien"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::CoquilleMemoire coquille;
        // Starts hidden and minimised, so that the last check can tell whether the launch really
        // brought the window forward.
        coquille.etats["main"].visible = false;
        coquille.etats["main"].minimisee = true;
        LiensProfonds liens(schemas);
        memoire::DossierTemporaire dossier;
        auto journal = std::make_shared<JournalFichier>(fichier_du_journal(dossier.chemin()));
        std::vector<std::string> sur_l_erreur;
        {
            // Both objects act only within this block. The captured lines are therefore copied out
            // before it closes, and the log file is read after it.
            const JournalDuProcessus ouvert(journal);
            memoire::JournalDErreurs erreurs;
            au_deuxieme_lancement(liens, coquille, coquille, c.arguments);
            sur_l_erreur = erreurs.lignes();
        }

        // A line for the user's support, not one of standard error's.
        EXPECT_EQ(sur_l_erreur, std::vector<std::string>{});
        // Asks for up to ten lines so that a surplus line would show up in the count.
        const auto lignes = dernieres_lignes_du_journal(journal->fichier(), 10);
        ASSERT_EQ(lignes.size(), 1U);
        // Only the end is compared, because what precedes the message in the line is not fixed by
        // this test.
        EXPECT_TRUE(lignes[0].ends_with(std::string(" ") + c.au_journal)) << lignes[0];

        if (c.charge != nullptr) {
            ASSERT_EQ(coquille.emissions.size(), 1U);
            EXPECT_EQ(coquille.emissions[0].label, "main");
            EXPECT_EQ(coquille.emissions[0].evenement, "deep-link:new-url");
            EXPECT_EQ(coquille.emissions[0].charge, c.charge);
        } else {
            EXPECT_TRUE(coquille.emissions.empty());
        }
        const auto& etat = coquille.etats["main"];
        EXPECT_TRUE(etat.visible && !etat.minimisee && etat.focus) << "la fenetre vient devant dans tous les cas";
    }
}

} // namespace
} // namespace quillmoor

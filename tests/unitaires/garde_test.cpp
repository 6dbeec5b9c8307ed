/*
 * Checks what happens when someone asks to quit or to close a window, and what makes a restart
 * wait. demander_a_quitter is driven with explicit times, and the in-memory shell records whether
 * it exited or sent the page a question. The fixture then goes through the bridge instead: the
 * page's commands set three flags in shared state objects, and quitter reads the runtime's clock.
 * An armed guard turns a request into a question, and a page that stays silent loses its say on a
 * later request.
 */
#include "coquille/garde.hpp"
#include "coquille/garde_quitter.hpp"
#include "maj/maj_au_lancement.hpp"
#include "memoire/banc_du_pont.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/plateforme_memoire.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace quillmoor {
namespace {

using maj::MajAuLancement;

using namespace quillmoor::coquille;

struct Demande {
    std::uint64_t a_ms;   // time of this request
    bool acquittee_avant; // the page called quitter_entendu before it
    const char* attendu;  // "sortie", "page" or "rien"
};

struct Scenario {
    const char* nom;
    bool armee;
    std::vector<Demande> demandes;
};

TEST(GardeQuitter, TableDesDemandes)
{
    // The gap since the last unanswered request decides. Under 500 ms it is a repeat and is
    // ignored, armed or not. From 500 ms to 10 s inclusive the page has been silent, so the
    // program exits: 1'500 - 1'000 and 11'000 - 1'000 are the two bounds. Beyond that, as with
    // 12'000 - 1'000, the page is asked afresh. A clock that goes back counts as a repeat;
    // subtracting 5'000 from 4'000 in unsigned numbers would give a huge gap and a second
    // question.
    const Scenario scenarios[] = {
        {"non armee : sortie aussitot", false, {{1'000, false, "sortie"}}},
        {"non armee : double clic ignore", false, {{1'000, false, "sortie"}, {1'300, false, "rien"}}},
        {"armee : la page decide", true, {{1'000, false, "page"}}},
        {"armee : repetition sous 500 ms ignoree", true, {{1'000, false, "page"}, {1'300, false, "rien"}}},
        {"armee : page muette, 2 s plus tard on sort", true, {{1'000, false, "page"}, {3'000, false, "sortie"}}},
        {"armee : a 500 ms pile on sort", true, {{1'000, false, "page"}, {1'500, false, "sortie"}}},
        {"armee : a 10 s pile on sort", true, {{1'000, false, "page"}, {11'000, false, "sortie"}}},
        {"armee : plus de 10 s, on redemande", true, {{1'000, false, "page"}, {12'000, false, "page"}}},
        {"armee : la page acquitte a chaque fois",
         true,
         {{1'000, false, "page"}, {2'000, true, "page"}, {3'000, true, "page"}}},
        {"horloge qui recule", true, {{5'000, false, "page"}, {4'000, false, "rien"}}},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.nom);
        memoire::CoquilleMemoire coquille;
        // Hidden at first, so that bringing the window back before the question can be observed.
        coquille.etats["main"].visible = false;
        GardeQuitter garde;
        garde.armee = s.armee;
        for (const auto& d : s.demandes) {
            if (d.acquittee_avant) {
                // Zero means that no question is pending. The request at 2'000 therefore asks
                // again, instead of taking the 1 s gap for silence and exiting.
                garde.derniere_demande_ms = 0;
            }
            // The shell accumulates emissions and exits over the whole scenario, so the effect of
            // one request is read as growth since these counts.
            const auto emissions = coquille.emissions.size();
            const auto sorties = coquille.sorties.size();
            demander_a_quitter(coquille, garde, d.a_ms);
            // Exits are looked at first: a request that both asked and exited would be reported as
            // an exit and fail a "page" row.
            const std::string resultat = coquille.sorties.size() > sorties       ? "sortie"
                                         : coquille.emissions.size() > emissions ? "page"
                                                                                 : "rien";
            EXPECT_EQ(resultat, d.attendu) << "a " << d.a_ms << " ms";
            if (resultat == "page") {
                EXPECT_EQ(coquille.emissions.back().evenement, "bureau:quitter");
                EXPECT_EQ(coquille.emissions.back().label, "main");
                EXPECT_TRUE(coquille.etats["main"].visible) << "la fenetre est ramenee avant la question";
            }
        }
        for (int statut : coquille.sorties) {
            EXPECT_EQ(statut, 0);
        }
    }
}

TEST(GardeQuitter, SansFenetrePrincipaleLaDemandeFinitParLaSortie)
{
    memoire::CoquilleMemoire coquille;
    coquille.etats.clear();
    GardeQuitter garde;
    garde.armee = true;
    // The guard is armed, but no window can show the question. Asking would leave the program
    // running with nobody to answer.
    demander_a_quitter(coquille, garde, 1'000);
    EXPECT_EQ(coquille.sorties, std::vector<int>{0});
}

TEST(RaisonDAttendre, PrioritesDesTroisRaisons)
{
    struct Cas {
        bool armee, connexion, installation;
        std::optional<std::string_view> raison;
    };
    // Unsaved settings come before a pending connection, and that before an installation by the
    // page. With no flag up there is no reason to wait.
    const Cas cas[] = {
        {false, false, false, std::nullopt},
        {true, true, true, "des reglages ne sont pas enregistres"},
        {false, true, true, "une connexion attend son retour"},
        {false, false, true, "la page installe deja"},
        {true, false, false, "des reglages ne sont pas enregistres"},
    };
    for (const auto& c : cas) {
        GardeQuitter garde;
        MajAuLancement maj;
        garde.armee = c.armee;
        maj.connexion_en_cours = c.connexion;
        maj.installation_page_en_cours = c.installation;
        EXPECT_EQ(raison_d_attendre(garde, maj), c.raison);
    }
}

// The page's three flags, as the restart-obstacle test reads them.
class DrapeauxDeLaPage : public ::testing::Test, protected memoire::BancDuPont {
protected:
    DrapeauxDeLaPage()
    {
        // The commands find these objects through etats, so both are registered before a test
        // calls one.
        etats.enregistrer<GardeQuitter>();
        etats.enregistrer<MajAuLancement>();
    }
    // 0: armee, 1: connexion_en_cours, 2: installation_page_en_cours.
    std::atomic<bool>& drapeau(std::size_t lequel)
    {
        auto& maj = etats.obtenir<MajAuLancement>();
        // Atomics cannot be copied, so the table holds their addresses. at() throws on an index
        // above 2 rather than reading past the end.
        const std::array<std::atomic<bool>*, 3> tous{&etats.obtenir<GardeQuitter>().armee, &maj.connexion_en_cours,
                                                     &maj.installation_page_en_cours};
        return *tous.at(lequel);
    }
    // Plain copies, so the three flags compare with an expected array at once and a command that
    // moves its neighbour's flag is caught.
    std::array<bool, 3> drapeaux() { return {drapeau(0).load(), drapeau(1).load(), drapeau(2).load()}; }
};

TEST_F(DrapeauxDeLaPage, ChaqueCommandeRegleSonDrapeauEtUneValeurMalTypeeNeChangeRien)
{
    struct Cas {
        const char* commande;
        const char* cle;
        std::size_t drapeau; // index in drapeaux()
    };
    const Cas cas[] = {
        {"garde_armer", "armee", 0},
        {"connexion_en_cours", "enCours", 1},
        {"installation_page_en_cours", "enCours", 2},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.commande);
        // Each row expects to start with the three flags down; the last statement of the loop
        // restores that for the next one.
        std::array<bool, 3> attendus{};
        for (const bool valeur : {true, false}) {
            EXPECT_EQ(appeler(c.commande, Json{{c.cle, valeur}}), Json(nullptr));
            attendus.at(c.drapeau) = valeur;
            EXPECT_EQ(drapeaux(), attendus) << "only its own flag moves";
        }
        // Raised first, because 0, null or a missing key taken for false would go unnoticed on a
        // flag that is already down.
        drapeau(c.drapeau) = true;
        attendus.at(c.drapeau) = true;
        const std::string prefixe = fmt::format("invalid args `{}` for command `{}`: ", c.cle, c.commande);
        // A text, a number, a null, no key at all, and keys spelled otherwise: en_cours does not
        // stand for enCours, nor Armee for armee.
        for (const Json& mauvais : {Json{{c.cle, "false"}}, Json{{c.cle, 0}}, Json{{c.cle, nullptr}}, Json::object(),
                                    Json{{"en_cours", false}, {"Armee", false}}}) {
            SCOPED_TRACE(mauvais.dump());
            const auto reponse = appeler(c.commande, mauvais);
            ASSERT_FALSE(reponse);
            EXPECT_TRUE(reponse.error().starts_with(prefixe)) << reponse.error();
            EXPECT_EQ(drapeaux(), attendus) << "the flag stays as it was";
        }
        drapeau(c.drapeau) = false;
    }
}

TEST_F(DrapeauxDeLaPage, LaGardeDitChacunDeSesChangements)
{
    memoire::JournalDErreurs journal("[coquille]");
    // Five calls give three lines: the second true and the second false change nothing and stay
    // silent.
    for (const bool armee : {true, true, false, false, true}) {
        ASSERT_EQ(appeler("garde_armer", Json{{"armee", armee}}), Json(nullptr));
    }
    EXPECT_EQ(journal.lignes(), (std::vector<std::string>{
                                    "[coquille] des reglages ne sont pas enregistres : quitter les demandera",
                                    "[coquille] plus aucun reglage en attente",
                                    "[coquille] des reglages ne sont pas enregistres : quitter les demandera",
                                }));
}

// The page's "quitter" reads the runtime's clock: two seconds after an
// unanswered question, the second request leaves.
TEST_F(DrapeauxDeLaPage, QuitterCompteLeTempsDeLHorlogeDuProgramme)
{
    coquille.etats["main"].visible = true;
    ASSERT_EQ(appeler("garde_armer", Json{{"armee", true}}), Json(nullptr));
    ASSERT_EQ(appeler("quitter"), Json(nullptr));
    ASSERT_EQ(coquille.emissions.size(), 1U);
    EXPECT_EQ(coquille.emissions.back().evenement, "bureau:quitter");
    EXPECT_TRUE(coquille.sorties.empty());

    // Two seconds lie between the 500 ms of a repeated click and the 10 s after which the page is
    // asked again. The page has not acknowledged the question, so this request exits.
    coquille.avancer(std::chrono::seconds(2));
    ASSERT_EQ(appeler("quitter"), Json(nullptr));
    EXPECT_EQ(coquille.sorties, std::vector<int>{0}) << "the page stayed silent two seconds";
    EXPECT_EQ(coquille.emissions.size(), 1U);
}

TEST(Fermeture, FermerLaPrincipaleLaCacheSeulement)
{
    memoire::CoquilleMemoire coquille;
    coquille.etats["main"].visible = true;
    coquille.etats["lancement"].visible = true;
    plateforme::EvenementFenetre principale{.label = "main",
                                            .type = plateforme::TypeEvenementFenetre::fermeture_demandee};
    // The handler answers through the event: it sets empecher_la_fermeture to keep the window, and
    // hides it instead.
    gerer_la_fermeture(coquille, principale);
    EXPECT_TRUE(principale.empecher_la_fermeture);
    EXPECT_FALSE(coquille.etats["main"].visible);

    plateforme::EvenementFenetre splash{.label = "lancement",
                                        .type = plateforme::TypeEvenementFenetre::fermeture_demandee};
    // Same event type, other label: the splash is left to close.
    gerer_la_fermeture(coquille, splash);
    EXPECT_FALSE(splash.empecher_la_fermeture);

    plateforme::EvenementFenetre focus{.label = "main", .type = plateforme::TypeEvenementFenetre::focus_perdu};
    // Same label, other event type: losing the focus must not be taken for a close request.
    gerer_la_fermeture(coquille, focus);
    EXPECT_FALSE(focus.empecher_la_fermeture);
}

} // namespace
} // namespace quillmoor

#include "aides_interface.hpp"
#include "coquille/pont.hpp"
#include "interface/essai.hpp"
#include "interface/etat.hpp"
#include "interface/interface_du_lancement.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reseau_memoire.hpp"

#include <asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::interface {
namespace {

using namespace quillmoor::coquille;

using namespace quillmoor::essais;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Lignes = std::vector<std::string>;
using Noms = std::vector<std::string>;

class EssaiTest : public testing::Test {
protected:
    EssaiTest()
    {
        configuration.identifiant = "fr.brenvik.dashboard";
        configuration.version = "0.5.0";
        // Two versions older than the 1.1.0 on trial and one newer, so a cleanup in the wrong
        // direction shows. With two files each, plus `etat.json`, the untouched folder holds nine
        // entries.
        for (const char* v : {"0.9.0", "1.0.0", "1.1.0", "1.2.0"}) {
            ecrire_le_fichier(dossier / (std::string(v) + ".tar.gz"), "archive");
            ecrire_le_fichier(dossier / (std::string(v) + ".tar.gz.sig"), "signature");
        }
        ecrire_l_etat(dossier, etat_initial);
    }

    ~EssaiTest() override
    {
        // A watch left running by a failed check would hold the runtime's worker.
        if (fin_) {
            interface().a_l_essai.store(false);
            while (fin_->wait_for(0s) != std::future_status::ready) {
                coquille.avancer(1s);
                (void)coquille.executer_la_boucle(10ms);
            }
        }
    }

    InterfaceDuLancement& servir(std::optional<std::string> version, bool a_l_essai)
    {
        return etats.enregistrer<InterfaceDuLancement>(ChoixDeLInterface{
            .version = std::move(version),
            .dossier = dossier,
            .cle = "cle",
            .coquille = "0.5.0",
            .a_l_essai = a_l_essai,
        });
    }
    InterfaceDuLancement& interface() { return etats.obtenir<InterfaceDuLancement>(); }

    // A synchronous command: it answers before `traiter` returns.
    Resultat<Json> appeler(std::string commande, std::string label = "main")
    {
        // The reply lambda writes to this local by reference, so the helper suits only commands
        // that answer before `traiter` returns. When no reply came, the check fails and the caller
        // receives an `Echec`.
        std::optional<Resultat<Json>> recu;
        pont.traiter(pont::Appel{std::move(label), std::move(commande), Json::object()},
                     pont::Reponse([&](Resultat<Json> r) { recu = std::move(r); }));
        EXPECT_TRUE(recu.has_value());
        return recu.value_or(Echec("aucune reponse"));
    }

    // Starts the trial watch on the runtime; the test thread is the event loop.
    void surveiller(DureesDeLEssai durees)
    {
        auto promesse = std::make_shared<std::promise<void>>();
        fin_ = promesse->get_future();
        asio::co_spawn(runtime.contexte(), surveiller_l_essai(interface(), coquille, coquille, runtime, durees),
                       [promesse](const std::exception_ptr&) { promesse->set_value(); });
    }

    // One second of the clock, once the watch waits for it, then the loop
    // pass that answers the watch's window query.
    bool une_seconde()
    {
        if (!coquille.temps.attendre_des_attentes(1, 30s)) {
            return false;
        }
        coquille.avancer(1s);
        return coquille.executer_la_boucle();
    }

    // Runs the clock and the loop until the watch has ended, then what it posted last.
    bool attendre_la_fin_de_la_surveillance()
    {
        for (int i = 0; i < 3000 && fin_->wait_for(0s) != std::future_status::ready; ++i) {
            coquille.avancer(1s);
            (void)coquille.executer_la_boucle(10ms);
        }
        (void)coquille.executer_la_boucle(0ms);
        return fin_->wait_for(0s) == std::future_status::ready;
    }

    // Erasing first makes `nullopt` mean that there is no main window, which is a different case
    // from a hidden one. The test thread turns the loop, so the map can be changed directly
    // between two passes.
    void poser_la_principale(std::optional<plateforme::EtatFenetre> etat)
    {
        coquille.etats.erase("main");
        if (etat) {
            coquille.etats["main"] = *etat;
        }
    }

    DossierTemporaire d;
    fs::path dossier = d / "interface";
    const Etat etat_initial{"1.0.0", Essai{"1.1.0", 2}, {"0.8.0"}};
    Configuration configuration;
    Etats etats;
    memoire::CoquilleMemoire coquille;
    memoire::OuvreurMemoire ouvreur;
    memoire::ReseauMemoire http{memoire::ReponseJouee{}};
    Runtime runtime{coquille.temps, 1, 1};
    memoire::PartiesDuPont parties{coquille, http, runtime};
    Contexte contexte{configuration,
                      etats,
                      coquille,
                      ouvreur,
                      http,
                      runtime,
                      parties.fenetrage,
                      parties.discord,
                      parties.bureau,
                      parties.mises_a_jour};
    Pont pont{contexte};

private:
    std::optional<std::future<void>> fin_;
};

TEST_F(EssaiTest, LaConfirmationGardeLaVersionEtRetireLesPlusAnciennes)
{
    servir("1.1.0", true);
    {
        Journal journal;
        EXPECT_EQ(appeler("interface_prete"), Resultat<Json>(Json(nullptr)));
        EXPECT_EQ(journal.lignes(), Lignes{"[interface] 1.1.0 confirmee"});
    }
    EXPECT_FALSE(interface().a_l_essai.load());
    EXPECT_EQ(lire_l_etat(dossier), (Etat{"1.1.0", std::nullopt, {"0.8.0"}, "1.1.0"}));
    EXPECT_EQ(contenu(dossier),
              (Noms{"1.1.0.tar.gz", "1.1.0.tar.gz.sig", "1.2.0.tar.gz", "1.2.0.tar.gz.sig", "etat.json"}));

    // A second confirmation changes nothing, even with the state rewritten meanwhile.
    const auto texte = R"({"confirmee":"1.0.0"})";
    ecrire_le_fichier(dossier / "etat.json", texte);
    Journal journal;
    EXPECT_EQ(appeler("interface_prete"), Resultat<Json>(Json(nullptr)));
    EXPECT_TRUE(journal.lignes().empty());
    EXPECT_EQ(lire_le_fichier_entier(dossier / "etat.json"), texte);
}

TEST_F(EssaiTest, UneConfirmationSansObjetEstIgnoree)
{
    struct Cas {
        const char* nom;
        std::optional<std::string> version;
        bool a_l_essai;
        const char* label;
    };
    const Cas cas[] = {
        {"depuis une autre fenetre", "1.1.0", true, "lancement"},
        {"pages embarquees", std::nullopt, false, "main"},
        {"version deja confirmee", "1.0.0", false, "main"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Etats propres;
        Contexte ctx{configuration, propres,           coquille,        ouvreur,        http,
                     runtime,       parties.fenetrage, parties.discord, parties.bureau, parties.mises_a_jour};
        Pont p{ctx};
        propres.enregistrer<InterfaceDuLancement>(ChoixDeLInterface{c.version, dossier, "cle", "0.5.0", c.a_l_essai});
        const auto avant = lire_le_fichier_entier(dossier / "etat.json");
        Journal journal;
        std::optional<Resultat<Json>> recu;
        p.traiter(pont::Appel{c.label, "interface_prete", Json::object()},
                  pont::Reponse([&](Resultat<Json> r) { recu = r; }));
        EXPECT_EQ(recu, Resultat<Json>(Json(nullptr)));
        EXPECT_TRUE(journal.lignes().empty());
        EXPECT_EQ(propres.obtenir<InterfaceDuLancement>().a_l_essai.load(), c.a_l_essai);
        EXPECT_EQ(lire_le_fichier_entier(dossier / "etat.json"), avant);
        EXPECT_EQ(contenu(dossier).size(), 9U);
    }
}

TEST_F(EssaiTest, VersionInterface)
{
    servir("1.1.0", true);
    EXPECT_EQ(appeler("version_interface"), Resultat<Json>(Json("1.1.0")));
    EXPECT_EQ(appeler("version_interface", "lancement"), Resultat<Json>(Json("1.1.0")));
}

// The watch waits on the event loop for each window query, so every second
// below is exactly one counted (or not counted) second of the clock.
TEST_F(EssaiTest, SeulesLesSecondesDeFenetreEnVueComptent)
{
    servir("1.1.0", true);
    using plateforme::EtatFenetre;
    struct Etape {
        const char* nom;
        std::optional<EtatFenetre> principale;
        int secondes;
    };
    const Etape plan[] = {
        {"cachee dans la barre", EtatFenetre{.visible = false}, 10},
        {"minimisee", EtatFenetre{.visible = true, .minimisee = true}, 10},
        {"minimisee et cachee", EtatFenetre{.visible = false, .minimisee = true}, 5},
        {"absente", std::nullopt, 5},
        {"en vue", EtatFenetre{.visible = true}, 29},
        {"de nouveau cachee", EtatFenetre{.visible = false}, 10},
        {"en vue, la trentieme", EtatFenetre{.visible = true}, 1},
    };
    Journal journal;
    surveiller({.secondes = 30});
    for (const auto& etape : plan) {
        for (int i = 0; i < etape.secondes; ++i) {
            poser_la_principale(etape.principale);
            ASSERT_TRUE(une_seconde()) << etape.nom << " " << i;
            ASSERT_EQ(coquille.redemarrages, 0) << etape.nom << " " << i;
        }
    }
    // The thirtieth second in view refuses the version and restarts from the loop.
    ASSERT_TRUE(attendre_la_fin_de_la_surveillance());
    EXPECT_EQ(coquille.redemarrages, 1);
    EXPECT_EQ(journal.lignes(), Lignes{"[interface] 1.1.0 refusee : la page n'a pas demarre en 30 s, redemarrage"});
    EXPECT_FALSE(interface().a_l_essai.load());
    EXPECT_EQ(lire_l_etat(dossier), (Etat{"1.0.0", std::nullopt, {"0.8.0", "1.1.0"}}));
    EXPECT_EQ(contenu(dossier), (Noms{"0.9.0.tar.gz", "0.9.0.tar.gz.sig", "1.0.0.tar.gz", "1.0.0.tar.gz.sig",
                                      "1.2.0.tar.gz", "1.2.0.tar.gz.sig", "etat.json"}));

    // Too late to confirm: nothing changes.
    Journal apres;
    EXPECT_EQ(appeler("interface_prete"), Resultat<Json>(Json(nullptr)));
    EXPECT_TRUE(apres.lignes().empty());
    EXPECT_EQ(lire_l_etat(dossier), (Etat{"1.0.0", std::nullopt, {"0.8.0", "1.1.0"}}));
}

TEST_F(EssaiTest, UneConfirmationArreteLaSurveillance)
{
    servir("1.1.0", true);
    poser_la_principale(plateforme::EtatFenetre{.visible = true});
    Journal journal;
    surveiller({.secondes = 1'000'000});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(une_seconde());
    }
    EXPECT_EQ(appeler("interface_prete"), Resultat<Json>(Json(nullptr)));
    ASSERT_TRUE(attendre_la_fin_de_la_surveillance());
    EXPECT_EQ(coquille.redemarrages, 0);
    EXPECT_EQ(journal.lignes(), Lignes{"[interface] 1.1.0 confirmee"});
    EXPECT_EQ(lire_l_etat(dossier), (Etat{"1.1.0", std::nullopt, {"0.8.0"}, "1.1.0"}));
}

// The page confirms while the watch reaches its limit: exactly one of them acts.
TEST_F(EssaiTest, ConfirmationEtRefusSExcluent)
{
    for (int tour = 0; tour < 20; ++tour) {
        SCOPED_TRACE(tour);
        DossierTemporaire propre;
        const fs::path ici = propre / "interface";
        ecrire_le_fichier(ici / "1.1.0.tar.gz", "archive");
        ecrire_l_etat(ici, Etat{std::nullopt, Essai{"1.1.0", 1}, {}});
        Etats propres;
        auto& lancement =
            propres.enregistrer<InterfaceDuLancement>(ChoixDeLInterface{"1.1.0", ici, "cle", "0.5.0", true});
        poser_la_principale(plateforme::EtatFenetre{.visible = true});
        const int redemarrages_avant = coquille.redemarrages;
        Journal journal;
        std::promise<void> fin;
        asio::co_spawn(runtime.contexte(), surveiller_l_essai(lancement, coquille, coquille, runtime, {.secondes = 1}),
                       [&fin](const std::exception_ptr&) { fin.set_value(); });
        ASSERT_TRUE(une_seconde());               // the one second that reaches the limit
        confirmer_l_interface(lancement, "main"); // races the watch's refusal
        auto termine = fin.get_future();
        while (termine.wait_for(0s) != std::future_status::ready) {
            (void)coquille.executer_la_boucle(10ms);
        }
        (void)coquille.executer_la_boucle(0ms);

        const auto lignes = journal.lignes();
        ASSERT_EQ(lignes.size(), 1U);
        const Etat etat = lire_l_etat(ici);
        if (lignes[0] == "[interface] 1.1.0 confirmee") {
            EXPECT_EQ(coquille.redemarrages, redemarrages_avant);
            EXPECT_EQ(etat, (Etat{"1.1.0", std::nullopt, {}, "1.1.0"}));
        } else {
            EXPECT_EQ(lignes[0], "[interface] 1.1.0 refusee : la page n'a pas demarre en 1 s, redemarrage");
            EXPECT_EQ(coquille.redemarrages, redemarrages_avant + 1);
            EXPECT_EQ(etat, (Etat{std::nullopt, std::nullopt, {"1.1.0"}}));
        }
    }
}

} // namespace
} // namespace quillmoor::interface

#include "aides_interface.hpp"
#include "coquille/garde.hpp"
#include "interface/etat.hpp"
#include "interface/manifeste.hpp"
#include "interface/veille.hpp"
#include "memoire/boucle_sur_un_fil.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reseau_memoire.hpp"
#include "plateforme/boucle.hpp"

#include <asio/co_spawn.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor::interface {
namespace {

using maj::MajAuLancement;

using namespace quillmoor::coquille;

using namespace quillmoor::essais;
using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;
using Lignes = std::vector<std::string>;

// A safety net only: a cycle that never ends fails instead of hanging.
constexpr auto filet = 30s;
// The watch's period in these tests, longer than the minute after a first message.
constexpr auto periode = 15min;
constexpr std::string_view adresse = "https://service.essai/updates/interface.json";

TEST(Manifeste, ThreeRequiredTextsOtherKeysIgnored)
{
    // The extra key holds a number, which shows that an ignored key is not checked for type
    // either.
    const auto lu = lire_le_manifeste(R"({"version":"1.2.0","url":"https://x/a.tar.gz","signature":"c2ln","notes":7})");
    ASSERT_TRUE(lu) << lu.error();
    EXPECT_EQ(lu->version, "1.2.0");
    EXPECT_EQ(lu->url, "https://x/a.tar.gz");
    EXPECT_EQ(lu->signature, "c2ln");

    struct Cas {
        std::string_view texte;
        std::string_view erreur;
    };
    for (const auto& [texte, erreur] : {
             Cas{R"({"url":"https://x","signature":"s"})", R"(cle "version" absente)"},
             Cas{R"({"version":"1.0.0","signature":"s"})", R"(cle "url" absente)"},
             Cas{R"({"version":"1.0.0","url":"https://x"})", R"(cle "signature" absente)"},
             Cas{R"({"version":1,"url":"https://x","signature":"s"})", R"("version" doit etre un texte)"},
             Cas{R"(["1.0.0"])", "un objet JSON est attendu"},
         }) {
        // The whole result is compared, so a text that parses fails here just as a different error
        // message does.
        EXPECT_EQ(lire_le_manifeste(texte), Resultat<Manifeste>(Echec(std::string(erreur)))) << texte;
    }
    // A key given twice is refused whichever value would win.
    EXPECT_FALSE(lire_le_manifeste(R"({"version":"1.0.0","version":"2.0.0","url":"https://x","signature":"s"})"));
    EXPECT_FALSE(lire_le_manifeste(R"({"version":"1.0.0",)"));
}

TEST(Manifeste, AddressFromTheVariableUnchangedElseFromTheOrigin)
{
    // A null pointer means that the variable is not set, and the fixed path is then added to the
    // origin. A value that is set is used as it stands, spaces included, except that the byte 0xFF
    // cannot occur in UTF-8, so such a value falls back to the origin.
    EXPECT_EQ(adresse_du_manifeste(nullptr, "https://brenvik.fr"), "https://brenvik.fr/updates/interface.json");
    EXPECT_EQ(adresse_du_manifeste(" https://ailleurs/m.json ", "https://brenvik.fr"), " https://ailleurs/m.json ");
    EXPECT_EQ(adresse_du_manifeste("", "https://brenvik.fr"), "");
    EXPECT_EQ(adresse_du_manifeste("https://\xff", "https://brenvik.fr"), "https://brenvik.fr/updates/interface.json");
}

// What the service answers: a status and a body; a failure's reason is the
// one a server gives.
memoire::ReponseJouee reponse(long statut, std::string corps)
{
    memoire::ReponseJouee r{.statut = statut, .raison = statut == 200 ? "OK" : "Erreur"};
    if (!corps.empty()) {
        r.morceaux.push_back(std::move(corps));
    }
    return r;
}

class VeilleTest : public testing::Test {
protected:
    VeilleTest()
    {
        // The bundle the service publishes, signed with the test key.
        const auto fichier = travail / "1.0.0.tar.gz";
        // The second version is the shell that the bundle requires: 0.1.0 is below the 0.5.0 given
        // to `interface`, so this bundle is accepted.
        ecrire_le_fichier(fichier, paquet({{"paquet.json", fiche_json("1.0.0", "0.1.0")}, {"index.html", "<p>1</p>"}}));
        archive = lire_le_fichier_entier(fichier);
        signature = signer(fichier, fixture("cle-test.key"));
    }

    ~VeilleTest() override
    {
        service.relacher(); // a held request would keep the pool from stopping
        runtime.arreter();
    }

    void publier()
    {
        service.repondre(adresse, reponse(200, fmt::format(R"({{"version":"1.0.0","url":"https://service.essai/1.0.0",)"
                                                           R"("signature":"{}"}})",
                                                           signature)));
        service.repondre("https://service.essai/1.0.0", reponse(200, archive));
    }

    // Blocking the test thread on the future works here because the loop turns on its own thread
    // through `boucle`. The result is the cycle's message, or `nullopt` when it had nothing to
    // report.
    std::optional<std::string> un_cycle(bool relance_permise)
    {
        std::promise<std::optional<std::string>> fin;
        auto attente = fin.get_future();
        asio::co_spawn(runtime.contexte(), cycle_de_veille(veille, relance_permise),
                       [&fin](const std::exception_ptr&, std::optional<std::string> message) {
                           fin.set_value(std::move(message));
                       });
        EXPECT_EQ(attente.wait_for(filet), std::future_status::ready);
        return attente.get();
    }

    void fenetre(bool existe, bool visible = false, bool minimisee = false)
    {
        // The window states are read on the loop, so they are changed there as well. Waiting for
        // the change ensures that a cycle started afterwards sees it.
        sur_la_boucle_et_attendre(coquille, [&] {
            if (!existe) {
                coquille.etats.erase("main");
                return;
            }
            // The subscript creates a missing entry, so this also brings back a window that an
            // earlier call erased.
            coquille.etats["main"].visible = visible;
            coquille.etats["main"].minimisee = minimisee;
        });
    }

    VeilleDeLInterface veille_pour(InterfaceDuLancement& autre)
    {
        return VeilleDeLInterface{
            .interface = autre,
            .http = service,
            .runtime = runtime,
            .adresse_du_manifeste = std::string(adresse),
            .boucle = coquille,
            .fenetres = coquille,
            .relance = avant_la_relance(maj, garde, [this] { return std::optional(donnees); }),
        };
    }

    int redemarrages()
    {
        return sur_la_boucle_et_attendre(coquille, [this] { return coquille.redemarrages; });
    }

    // The order of these members counts: `dossier` and `donnees` come from `travail`, `interface`
    // needs `dossier`, and `veille` is built from the members above it, hence last.
    DossierTemporaire travail;
    fs::path dossier = travail / "interface";
    fs::path donnees = travail / "donnees";
    std::string archive;
    std::string signature;

    memoire::ReseauMemoire service;
    memoire::CoquilleMemoire coquille;
    memoire::BoucleSurUnFil boucle{coquille};
    InterfaceDuLancement interface {
        ChoixDeLInterface
        {
            .version = std::nullopt, .dossier = dossier, .cle = texte_de_cle(fixture("cle-test.pub")),
            .coquille = "0.5.0", .a_l_essai = false,
        }
    };
    MajAuLancement maj;
    GardeQuitter garde;
    // Destroyed before the loop: a cycle may be waiting for it.
    Runtime runtime{coquille.temps, 2, 2};
    VeilleDeLInterface veille = veille_pour(interface);
};

TEST_F(VeilleTest, ACycleStoresTheBundleThenRestartsOnlyWhenAllowedAndTheWindowSitsClosed)
{
    publier();
    fenetre(true, false);
    Journal journal("[interface]");
    // The first cycle of a normal launch: stored, but the user just opened the application.
    EXPECT_EQ(un_cycle(false), std::nullopt);
    EXPECT_EQ(contenu(dossier), (std::vector<std::string>{"1.0.0.tar.gz", "1.0.0.tar.gz.sig"}));
    EXPECT_EQ(lire_le_fichier_entier(dossier / "1.0.0.tar.gz"), archive);
    EXPECT_EQ(lire_le_fichier_entier(dossier / "1.0.0.tar.gz.sig"), signature);
    EXPECT_EQ(redemarrages(), 0);
    // The next one finds it stored and ready.
    EXPECT_EQ(un_cycle(true), std::nullopt);
    EXPECT_EQ(redemarrages(), 1);
    EXPECT_TRUE(fs::exists(donnees / "redemarrage-cache"));
    EXPECT_THAT(journal.lignes(),
                ElementsAre("[interface] 1.0.0 telechargee", "[interface] 1.0.0 prete, fenetre fermee : redemarrage"));
    EXPECT_EQ(service.adresses().size(), 3U) << "the stored bundle is not fetched again";
}

TEST_F(VeilleTest, WhatHoldsAReadyBundleBack)
{
    struct Cas {
        const char* nom;
        bool existe = true;
        bool visible = false;
        bool minimisee = false;
        bool garde_armee = false;
        bool connexion = false;
        bool maj_en_cours = false;
        bool page_installe = false;
        bool refusee = false;
        std::optional<std::string> servie;
        std::optional<std::string> message;
    };
    service.repondre(adresse, reponse(204, ""));
    const std::string laissee = "1.0.0 prete, laissee au lancement suivant : ";
    for (const Cas& cas : {
             Cas{.nom = "window visible", .visible = true},
             Cas{.nom = "window minimized", .minimisee = true},
             Cas{.nom = "visible and minimized", .visible = true, .minimisee = true},
             Cas{.nom = "no main window", .existe = false},
             Cas{.nom = "guard armed",
             .garde_armee = true,
             .message = laissee + "des reglages ne sont pas enregistres"},
             Cas{.nom = "sign-in waiting", .connexion = true, .message = laissee + "une connexion attend son retour"},
             Cas{.nom = "update check running", .maj_en_cours = true},
             Cas{.nom = "page installing", .page_installe = true},
             Cas{.nom = "version refused", .refusee = true},
             Cas{.nom = "already served", .servie = "1.0.0"},
         }) {
        SCOPED_TRACE(cas.nom);
        DossierTemporaire ici;
        const fs::path d = ici / "interface";
        ranger_un_paquet(d, "1.0.0");
        if (cas.refusee) {
            ecrire_l_etat(d, Etat{.confirmee = std::nullopt, .essai = std::nullopt, .refusees = {"1.0.0"}});
        }
        InterfaceDuLancement autre{ChoixDeLInterface{
            .version = cas.servie, .dossier = d, .cle = interface.cle, .coquille = "0.5.0", .a_l_essai = false}};
        VeilleDeLInterface v = veille_pour(autre);
        garde.armee = cas.garde_armee;
        maj.connexion_en_cours = cas.connexion;
        maj.maj_en_cours = cas.maj_en_cours;
        maj.installation_page_en_cours = cas.page_installe;
        fenetre(cas.existe, cas.visible, cas.minimisee);

        std::promise<std::optional<std::string>> fin;
        auto attente = fin.get_future();
        asio::co_spawn(
            runtime.contexte(), cycle_de_veille(v, true),
            [&fin](const std::exception_ptr&, std::optional<std::string> m) { fin.set_value(std::move(m)); });
        ASSERT_EQ(attente.wait_for(filet), std::future_status::ready);
        EXPECT_EQ(attente.get(), cas.message);
        EXPECT_EQ(redemarrages(), 0);
        EXPECT_FALSE(fs::exists(donnees / "redemarrage-cache"));
        EXPECT_TRUE(fs::exists(d / "1.0.0.tar.gz"));
    }
}

TEST_F(VeilleTest, ACycleAlreadyRunningOrAFeatureWithoutFolderDoesNothing)
{
    publier();
    fenetre(true, false);
    interface.en_cours = true;
    EXPECT_EQ(un_cycle(true), std::nullopt);
    EXPECT_THAT(service.adresses(), IsEmpty());
    EXPECT_TRUE(interface.en_cours.load()) << "the flag belongs to the cycle that set it";

    interface.en_cours = false;
    InterfaceDuLancement sans_dossier{ChoixDeLInterface{.version = std::nullopt,
                                                        .dossier = std::nullopt,
                                                        .cle = interface.cle,
                                                        .coquille = "0.5.0",
                                                        .a_l_essai = false}};
    VeilleDeLInterface v = veille_pour(sans_dossier);
    std::promise<void> fin;
    asio::co_spawn(runtime.contexte(), cycle_de_veille(v, true),
                   [&fin](const std::exception_ptr&, const std::optional<std::string>&) { fin.set_value(); });
    ASSERT_EQ(fin.get_future().wait_for(filet), std::future_status::ready);
    EXPECT_THAT(service.adresses(), IsEmpty());
    EXPECT_EQ(un_cycle(true), std::nullopt);
    EXPECT_FALSE(interface.en_cours.load()) << "given back after a cycle that ran";
}

// Behind the splash the main window is hidden, as it is in the tray: only the
// kind of launch tells a user who just opened the application from nobody.
TEST_F(VeilleTest, TheFirstCycleRestartsOnlyAHiddenRestart)
{
    struct Cas {
        const char* nom;
        bool demarrage_cache;
        int redemarrages;
    };
    sur_la_boucle_et_attendre(coquille, [this] { coquille.etats["splash"].visible = true; });
    fenetre(true, false);
    for (const Cas& cas : {Cas{"normal launch", false, 0}, Cas{"hidden restart", true, 1}}) {
        SCOPED_TRACE(cas.nom);
        sur_la_boucle_et_attendre(coquille, [this] { coquille.redemarrages = 0; });
        DossierTemporaire ici;
        ranger_un_paquet(ici / "interface", "1.0.0");
        InterfaceDuLancement lancement{ChoixDeLInterface{.version = std::nullopt,
                                                         .dossier = ici / "interface",
                                                         .cle = interface.cle,
                                                         .coquille = "0.5.0",
                                                         .a_l_essai = false}};
        MajAuLancement etat_de_la_maj;
        etat_de_la_maj.demarrage_cache = cas.demarrage_cache;
        memoire::ReseauMemoire sans_nouveaute;
        sans_nouveaute.repondre(adresse, reponse(204, ""));
        // The second cycle is held at its request: by then the first one is over.
        sans_nouveaute.retenir_a_partir_de(2);
        Runtime tache{coquille.temps, 1, 1};
        VeilleDeLInterface v{
            .interface = lancement,
            .http = sans_nouveaute,
            .runtime = tache,
            .adresse_du_manifeste = std::string(adresse),
            .boucle = coquille,
            .fenetres = coquille,
            .relance = avant_la_relance(etat_de_la_maj, garde, [&ici] { return std::optional(ici / "donnees"); }),
        };
        // Whatever happens, the watch ends before what it works with goes.
        struct Arret {
            memoire::ReseauMemoire& service;
            Runtime& tache;
            ~Arret()
            {
                service.relacher();
                tache.arreter();
            }
        } arret{sans_nouveaute, tache};

        // What an earlier case's stopped watch left on the clock finds nothing when it comes.
        const std::size_t laissees = coquille.temps.en_attente();
        tache.lancer(veiller_sur_l_interface(v, periode));
        ASSERT_TRUE(sans_nouveaute.attendre(1, filet));
        ASSERT_TRUE(coquille.temps.attendre_des_attentes(laissees + 1, filet)) << "the first cycle is over";
        coquille.avancer(periode);

        ASSERT_TRUE(sans_nouveaute.attendre(2, filet));
        EXPECT_EQ(redemarrages(), cas.redemarrages);
        EXPECT_EQ(fs::exists(ici / "donnees" / "redemarrage-cache"), cas.redemarrages > 0);
    }
}

// A client that cannot make requests at all is no unreachable service.
TEST_F(VeilleTest, AClientThatCannotBeSetUpIsToldApart)
{
    publier();
    service.mettre_hors_service("initialisation de la bibliotheque impossible");
    EXPECT_EQ(un_cycle(true), "client : initialisation de la bibliotheque impossible");
    EXPECT_THAT(service.adresses(), IsEmpty());
}

TEST_F(VeilleTest, BundleThatNeedsANewerShellIsReportedOnceAndNotFetchedAgain)
{
    const auto fichier = travail / "2.0.0.tar.gz";
    ecrire_le_fichier(fichier, paquet({{"paquet.json", fiche_json("2.0.0", "0.6.0")}, {"index.html", "<p>2</p>"}}));
    service.repondre(adresse, reponse(200, fmt::format(R"({{"version":"2.0.0","url":"https://service.essai/2",)"
                                                       R"("signature":"{}"}})",
                                                       signer(fichier, fixture("cle-test.key")))));
    service.repondre("https://service.essai/2", reponse(200, lire_le_fichier_entier(fichier)));
    Journal journal("[interface]");
    EXPECT_EQ(un_cycle(true), std::nullopt);
    EXPECT_EQ(un_cycle(true), std::nullopt);
    EXPECT_THAT(journal.lignes(),
                ElementsAre("[interface] 2.0.0 demande la coquille 0.6.0 : elle viendra avec la version complete"));
    EXPECT_THAT(service.adresses(), ElementsAre(std::string(adresse), "https://service.essai/2", std::string(adresse)));
    EXPECT_FALSE(fs::exists(dossier));
    EXPECT_EQ(interface.deja_traitee(), "2.0.0");
}

TEST_F(VeilleTest, AFirstCycleWithAMessageIsFollowedSixtySecondsLaterThenAFullPeriod)
{
    service.repondre(adresse, reponse(500, "panne"));
    Journal journal("[interface]");
    runtime.lancer(veiller_sur_l_interface(veille, 1h));
    ASSERT_TRUE(service.attendre(1, filet));
    ASSERT_TRUE(coquille.temps.attendre_des_attentes(1, filet));
    coquille.avancer(59'999ms);
    EXPECT_EQ(coquille.temps.en_attente(), 1U) << "not before sixty seconds";
    coquille.avancer(1ms);
    ASSERT_TRUE(service.attendre(2, filet));
    ASSERT_TRUE(coquille.temps.attendre_des_attentes(1, filet));
    coquille.avancer(1h - 1ms);
    EXPECT_EQ(coquille.temps.en_attente(), 1U) << "a second failure waits a full period";
    EXPECT_FALSE(service.attendre(3, 300ms)) << "a second failure waits a full period";
    runtime.arreter();
    EXPECT_THAT(journal.lignes(),
                ElementsAre("[interface] manifeste : 500 Erreur", "[interface] manifeste : 500 Erreur"));
}

TEST_F(VeilleTest, AQuietFirstCycleWaitsAFullPeriod)
{
    service.repondre(adresse, reponse(204, ""));
    Journal journal("[interface]");
    runtime.lancer(veiller_sur_l_interface(veille, 1h));
    ASSERT_TRUE(service.attendre(1, filet));
    ASSERT_TRUE(coquille.temps.attendre_des_attentes(1, filet));
    coquille.avancer(1h - 1ms);
    EXPECT_EQ(coquille.temps.en_attente(), 1U) << "a quiet first cycle waits a full period";
    EXPECT_FALSE(service.attendre(2, 300ms));
    coquille.avancer(1ms);
    EXPECT_TRUE(service.attendre(2, filet));
    runtime.arreter();
    EXPECT_THAT(journal.lignes(), IsEmpty());
}

TEST_F(VeilleTest, AnObstacleIsToldAgainEachPeriodUntilItClears)
{
    publier();
    fenetre(true, false);
    garde.armee = true;
    std::promise<void> redemarree;
    std::atomic<bool> redemarre{false};
    sur_la_boucle_et_attendre(coquille, [&] {
        coquille.au_redemarrage = [this, &redemarree, &redemarre, premier = true]() mutable {
            if (std::exchange(premier, false)) {
                redemarree.set_value();
                redemarre.store(true);
                coquille.temps.signaler();
            }
        };
    });
    Journal journal("[interface]");
    runtime.lancer(veiller_sur_l_interface(veille, periode));
    // Manifest, archive, then one manifest request per later cycle.
    ASSERT_TRUE(coquille.temps.avancer_jusqu_a([this] { return service.adresses().size() >= 6; }, periode, filet));
    garde.armee = false;
    EXPECT_TRUE(coquille.temps.avancer_jusqu_a([&redemarre] { return redemarre.load(); }, periode, filet));
    EXPECT_EQ(redemarree.get_future().wait_for(filet), std::future_status::ready)
        << "the guard released, the next cycle restarts";
    runtime.arreter();
    ASSERT_GE(redemarrages(), 1);
    const auto lignes = journal.lignes();
    const std::string redemarrage = "[interface] 1.0.0 prete, fenetre fermee : redemarrage";
    const auto premier_redemarrage = std::ranges::find(lignes, redemarrage);
    ASSERT_NE(premier_redemarrage, lignes.end());
    ASSERT_EQ(lignes.front(), "[interface] 1.0.0 telechargee");
    const Lignes entre(lignes.begin() + 1, premier_redemarrage);
    EXPECT_GE(entre.size(), 3U);
    EXPECT_THAT(entre, Each(std::string("[interface] 1.0.0 prete, laissee au lancement suivant : des reglages ne sont "
                                        "pas enregistres")));
}

} // namespace
} // namespace quillmoor::interface

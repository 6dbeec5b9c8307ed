// The update task and the page's own update path over the in-memory network
// and installer: what is looked for, downloaded, checked, installed, and what
// the page and the diagnostic lines are told.
#include "aides_paquet.hpp"
#include "coquille/garde.hpp"
#include "coquille/pont.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/publication.hpp"
#include "maj/tache.hpp"
#include "memoire/boucle_sur_un_fil.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/maj_memoire.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/pont_sur_la_boucle.hpp"

#include <asio/co_spawn.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

namespace quillmoor {
namespace {

using maj::Etape;

using maj::EtapeDeMaj;
using maj::MajAuLancement;

using namespace quillmoor::coquille;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A safety net only: a broken task fails instead of hanging.
constexpr std::chrono::seconds filet{30};
// One step above the 0.1.174 of reglages_, so the document published by SetUp offers an update
// unless a test replaces it.
constexpr std::string_view nouvelle = "0.1.175";
// It has to be https: a plain http endpoint stops the run before any request, as
// AnUnusableEndpointOrKeyStopsTheRunBeforeAnyRequest shows.
constexpr std::string_view adresse_du_document = "https://versions.test/updates/latest.json";
// Used twice and to be kept the same in both: the release document points to it, and reseau_
// answers the download under it.
constexpr std::string_view adresse_du_fichier = "https://versions.test/quillmoor";

// The real schedules, on the test's clock; only the pause before a restart
// is left out, so that a run that needs no time takes none.
constexpr maj::DureesDeMaj durees_courtes{
    .delai_par_requete = std::chrono::seconds(10),
    .avant_le_redemarrage = std::chrono::milliseconds(0),
};

// Only the "[maj] " lines are kept.
class Journal : public memoire::JournalDErreurs {
public:
    Journal() : JournalDErreurs("[maj] ") {}
};

// SetUp leaves a release that would install, so a test changes just the part it is about. The run
// goes on in other threads than the test's: the shell's state is read on its loop, the installer's
// program under its lock, and counters shared with the run are atomic.
class TacheDeMaj : public ::testing::Test {
protected:
    // The signature comes first because publier_le_document falls back on signature_ when it is
    // given none; the other way round the document would carry an empty one.
    void SetUp() override
    {
        signature_ = signer(programme_, maj::commentaire_de_programme("linux-x86_64", nouvelle));
        publier_le_document(nouvelle);
        reseau_.repondre(adresse_du_fichier, memoire::ReponseJouee::fichier(programme_));
    }

    // The runtime is stopped while the members still exist. contexte_ is declared after runtime_
    // and so destroyed before it; work still running then would use a context that is gone.
    void TearDown() override { runtime_.arreter(); }

    // Base64 of the signature of `octets` with the test key, carrying
    // `commentaire`.
    std::string signer(std::string_view octets, const std::string& commentaire)
    {
        // The counter gives each signed file a name of its own, so a test may sign several
        // contents without one replacing another.
        const fs::path fichier = signatures_ / fmt::format("fichier-{}", ++signes_);
        essais::ecrire_le_fichier(fichier, octets);
        return essais::signer(fichier, essais::fixture("cle-test.key"), {.commentaire = commentaire});
    }

    // An empty `signature` means the one SetUp made for programme_ as 0.1.175, even when another
    // version or platform is announced. That is enough for runs that end before the download; a
    // test that goes further with other bytes must pass its own. A later call replaces the earlier
    // answer for the document.
    void publier_le_document(std::string_view version, std::string_view plateforme = "linux-x86_64",
                             std::string_view signature = {}, long statut = 200)
    {
        reseau_.repondre(adresse_du_document,
                         {.statut = statut,
                          .morceaux = {memoire::document_de_version(version, plateforme, adresse_du_fichier,
                                                                    signature.empty() ? signature_ : signature)}});
    }

    // One run of the task, waited for. With `pas`, once `depart` has
    // returned, the clock moves on by `pas` each time the run waits on it.
    void executer(maj::Mode mode, std::chrono::milliseconds pas = {}, const std::function<void()>& depart = {})
    {
        executer(contexte_, mode, pas, depart);
    }
    void executer(maj::ContexteDeMaj& contexte, maj::Mode mode, std::chrono::milliseconds pas = {},
                  const std::function<void()>& depart = {})
    {
        // Two signals for one end: `termine` is polled by the clock loop, which cannot block on a
        // future while it moves time, and `fini` is what this function finally waits on.
        std::promise<void> fini;
        std::atomic<bool> termine{false};
        auto attente = fini.get_future();
        asio::co_spawn(runtime_.contexte(), maj::chercher_une_maj(contexte, mode),
                       [this, &fini, &termine](const std::exception_ptr&) {
                           // The order matters. The flag is set before the clock's waiter is
                           // woken, so that it finds the flag true when it looks again. The
                           // promise comes last, because once it is kept this function may return
                           // and the captured locals are gone.
                           termine.store(true);
                           coquille_.temps.signaler();
                           fini.set_value();
                       });
        // With the default step of zero the clock is left alone and `depart` is not called, so
        // such a run must be able to end without time passing.
        if (pas > std::chrono::milliseconds(0)) {
            if (depart) {
                // Called before the first advance, so a test can hold the clock until the run has
                // reached a given point; time moved earlier would count against the run too soon.
                depart();
            }
            // An EXPECT, so that a run which overruns `filet` here is still waited for below.
            EXPECT_TRUE(coquille_.temps.avancer_jusqu_a([&termine] { return termine.load(); }, pas, filet));
        }
        // A fatal failure leaves this helper but not the test that called it, whose own
        // expectations still run.
        ASSERT_EQ(attente.wait_for(filet), std::future_status::ready);
    }

    // The "maj:lancement" payloads emitted so far, all to "main".
    std::vector<std::string> enregistrements()
    {
        // The emissions are filled on the loop, so they are read there too, and copied strings
        // come back to the test. Other events are skipped, and the order of emission is kept
        // because the tests compare whole sequences.
        return sur_la_boucle_et_attendre(coquille_, [this] {
            std::vector<std::string> charges;
            for (const auto& e : coquille_.emissions) {
                if (e.evenement == "maj:lancement") {
                    EXPECT_EQ(e.label, "main");
                    charges.push_back(e.charge);
                }
            }
            return charges;
        });
    }

    void oublier_les_emissions()
    {
        // Rows of a table share the fixture; without this a row would also find the records of
        // those before it.
        sur_la_boucle_et_attendre(coquille_, [this] { coquille_.emissions.clear(); });
    }

    void montrer_la_fenetre(bool visible)
    {
        // Waiting for the loop means the new state is in place before the next run asks for it.
        // That state decides much: a closed-window run that finds the window open stops before
        // downloading, and a failure is published to the page only if the window is visible.
        sur_la_boucle_et_attendre(coquille_, [this, visible] { coquille_.etats["main"].visible = visible; });
    }

    int redemarrages()
    {
        return sur_la_boucle_et_attendre(coquille_, [this] { return coquille_.redemarrages; });
    }

    // This file in the data folder is what makes the next launch stay hidden, so it must be there
    // after a closed-window install and gone after a failed one.
    bool marque_presente() const { return fs::exists(donnees_.chemin() / "redemarrage-cache"); }

    std::string programme_en_place()
    {
        // The installer can be used by the run in another thread, hence the copy made under its
        // lock.
        std::scoped_lock v(installateur_.verrou);
        return installateur_.programme;
    }

    static std::string enregistrement(std::string_view etape, std::string_view part, std::string_view erreur = "null")
    {
        // Payloads are compared as text, so the field order counts. `part` and `erreur` go in
        // unquoted, which allows null, a number or a string already dumped as JSON: ("telecharge",
        // "0.01") gives {"etape":"telecharge","version":"0.1.175","part":0.01,"erreur":null}.
        // Doubled braces are fmt's way to write one.
        return fmt::format(R"({{"etape":"{}","version":"{}","part":{},"erreur":{}}})", etape, nouvelle, part, erreur);
    }

    // Kept apart from donnees_, so files written for signing never mix with the marker the task
    // keeps in its data folder.
    essais::DossierTemporaire signatures_;
    int signes_ = 0;
    memoire::DossierTemporaire donnees_;
    // A size of 1000 bytes makes the parts easy to follow: 10 bytes are 1 %.
    std::string programme_ = essais::programme_elf(1000);
    std::string signature_;

    // Members are built in this order and destroyed in reverse. The loop refers to coquille_,
    // facilite_ to the network, the installer and the settings, and contexte_ to nearly all of
    // them, so each must stay after what it uses.
    memoire::CoquilleMemoire coquille_;
    memoire::BoucleSurUnFil boucle_{coquille_};
    MajAuLancement maj_;
    GardeQuitter garde_;
    memoire::ReseauMemoire reseau_;
    memoire::InstallateurMemoire installateur_;
    // The public key is the pair of the cle-test.key used by signer; a release signed with another
    // key is refused.
    maj::ReglagesDeMaj reglages_{
        .point_d_acces = std::string(adresse_du_document),
        .cle_publique = essais::texte_de_cle(essais::fixture("cle-test.pub")),
        .version_courante = "0.1.174",
    };
    maj::FaciliteDeMaj facilite_{reseau_, installateur_, reglages_};
    std::atomic<int> places_enregistrees_{0};
    // Called where the task installs, once the marker is set.
    std::function<void()> a_l_installation;
    // The runtime waits on the shell's clock, which the tests move themselves. A minute of silence
    // or a period of the watch therefore costs no real minute.
    Runtime runtime_{coquille_.temps, 2, 2};
    // coquille_ plays the loop, the windows and the views at once. raison_d_attendre reads garde_
    // and maj_ anew at each call, which is how a guard armed in the middle of a download is
    // noticed before the install.
    maj::ContexteDeMaj contexte_{
        .boucle = coquille_,
        .fenetres = coquille_,
        .vues = coquille_,
        .maj = maj_,
        .raison_d_attendre = [&] { return raison_d_attendre(garde_, maj_); },
        .facilite = facilite_,
        .runtime = runtime_,
        .enregistrer_la_place =
            [this] {
                // Counted before the hook runs, so a hook that makes the install fail does not
                // change the count.
                places_enregistrees_.fetch_add(1);
                if (a_l_installation) {
                    a_l_installation();
                }
            },
        .dossier = [this] { return std::optional(donnees_.chemin()); },
        .horloge = maintenant_ms,
        .durees = durees_courtes,
    };
};

// The page of the installing process says its launch is over (the door's
// 900 ms are longer than a fast download): the way back stays for the new
// program, which alone may drop it once it is ready.
TEST_F(TacheDeMaj, TheInstallingProcessReadyPointLeavesTheWayBackToItsSuccessor)
{
    montrer_la_fenetre(true);
    executer(maj::Mode::au_lancement);
    // An ASSERT, since the expectations below mean something only once the new program is in
    // place.
    ASSERT_EQ(programme_en_place(), programme_);

    // Called with the context that has just installed, hence as the old program and not as the one
    // on trial.
    maj::programme_pret(contexte_);

    // No call has confirmed the new program: the previous one is still kept, and the trial below
    // still has its duration and version.
    EXPECT_EQ(installateur_.gardes, 0);
    EXPECT_TRUE(installateur_.programme_a_l_essai());
    EXPECT_EQ(maj::essai_a_surveiller(contexte_),
              (plateforme::ProgrammeALEssai{contexte_.durees.essai_du_programme, std::string(nouvelle)}));
    EXPECT_EQ(coquille_.demarrages_signales, 1) << "a watcher of this process still hears it";
}

// The full path of a run: document, file, checks, install, restart. The tests after it each cut
// this path at one point and compare what is left of the same records, lines and counters.
TEST_F(TacheDeMaj, AtLaunchTheReleaseIsDownloadedCheckedInstalledThenTheRestartAsked)
{
    // 0.1 % rounds to 0, 0.5 % to 1; the third piece leaves 1 % unchanged.
    reseau_.repondre(adresse_du_fichier, memoire::ReponseJouee::fichier(programme_, {1, 4, 5}));
    montrer_la_fenetre(true);
    Journal journal;

    executer(maj::Mode::au_lancement);

    // One request for each address, the document first.
    EXPECT_THAT(reseau_.adresses(), ElementsAre(adresse_du_document, adresse_du_fichier));
    // The first record has a null part because no size is known yet. The pieces then bring the
    // total to 1, 5, 10 and 1000 bytes, that is 0.0, 0.01, 0.01 and 1.0: four pieces but three
    // records, as an unchanged part is not sent again.
    EXPECT_THAT(enregistrements(),
                ElementsAre(enregistrement("telecharge", "null"), enregistrement("telecharge", "0.0"),
                            enregistrement("telecharge", "0.01"), enregistrement("telecharge", "1.0"),
                            enregistrement("installe", "1.0"), enregistrement("redemarre", "1.0")));
    EXPECT_THAT(journal.lignes(), ElementsAre("[maj] 0.1.175 trouvee au lancement, telechargement",
                                              "[maj] 0.1.175 installee, redemarrage"));
    EXPECT_EQ(programme_en_place(), programme_);
    EXPECT_EQ(installateur_.precedent, "version A") << "kept until the new one proves itself";
    EXPECT_EQ(redemarrages(), 1);
    EXPECT_EQ(places_enregistrees_.load(), 1);
    EXPECT_FALSE(marque_presente()) << "at launch the new version starts visibly";
    // The flag is given back even when the run ends by asking for a restart; left set, it would
    // keep a later run from starting.
    EXPECT_FALSE(maj_.maj_en_cours.load());
    // Unlike a failure, which clears the step, a success leaves it at `redemarre` for whoever asks
    // before the restart.
    EXPECT_EQ(maj_.etape(), (EtapeDeMaj{Etape::redemarre, std::string(nouvelle), 1.0, std::nullopt}));
    // The restart starts it on trial.
    EXPECT_EQ(maj::essai_a_surveiller(contexte_),
              (plateforme::ProgrammeALEssai{contexte_.durees.essai_du_programme, std::string(nouvelle)}));
}

TEST_F(TacheDeMaj, AnUnannouncedSizeLeavesThePartNull)
{
    // The last argument leaves out the announced size. The total is then unknown, no part can be
    // worked out from 100 or 500 bytes, and the unchanged null is not sent a second time; 1.0
    // appears once the file is whole.
    reseau_.repondre(adresse_du_fichier, memoire::ReponseJouee::fichier(programme_, {100, 400}, false));
    montrer_la_fenetre(true);

    executer(maj::Mode::au_lancement);

    EXPECT_THAT(enregistrements(), ElementsAre(enregistrement("telecharge", "null"), enregistrement("installe", "1.0"),
                                               enregistrement("redemarre", "1.0")));
    EXPECT_EQ(programme_en_place(), programme_);
    EXPECT_EQ(redemarrages(), 1);
}

// The window is left as the fixture makes it, not visible; a visible one would stop this mode
// before the download.
TEST_F(TacheDeMaj, ClosedWindowRunSetsTheHiddenRestartMarker)
{
    Journal journal;

    executer(maj::Mode::fenetre_fermee);

    EXPECT_THAT(journal.lignes(), ElementsAre("[maj] 0.1.175 trouvee fenetre fermee, telechargement",
                                              "[maj] 0.1.175 installee, redemarrage"));
    EXPECT_EQ(programme_en_place(), programme_);
    EXPECT_EQ(redemarrages(), 1);
    // The next launch finds it fresh and stays in the tray.
    MajAuLancement suivante;
    // A fresh MajAuLancement plays the next process: all it shares with this run is the data
    // folder, so the answer can come only from the marker file.
    EXPECT_TRUE(maj::lire_la_marque(suivante, contexte_.dossier, maintenant_ms));
}

// Three runs against the same silent server. What differs is whether the window is visible when
// the run fails, since this decides if the page gets an `echec` record; the log line and the final
// null come in every case.
TEST_F(TacheDeMaj, AStalledDownloadIsAbandonedAfterSixtySecondsOfSilence)
{
    struct Cas {
        const char* nom;
        maj::Mode mode;
        bool visible;
        bool ouverte_pendant; // the user opens the window at the first piece
        bool echec_publie;
        const char* mot;
    };
    const Cas cas[] = {
        {"at launch", maj::Mode::au_lancement, true, false, true, "au lancement"},
        {"window closed throughout", maj::Mode::fenetre_fermee, false, false, false, "fenetre fermee"},
        {"window opened meanwhile", maj::Mode::fenetre_fermee, false, true, true, "fenetre fermee"},
    };
    // Ten bytes of an announced 1000 arrive, then nothing more, without the connection ending: the
    // part stops at 0.01 and only the watch on silence can end the run.
    auto silencieux = memoire::ReponseJouee::fichier(programme_.substr(0, 10));
    silencieux.entetes = {{"Content-Length", "1000"}};
    silencieux.puis_silence = true;
    reseau_.repondre(adresse_du_fichier, silencieux);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        oublier_les_emissions();
        montrer_la_fenetre(c.visible);
        // Set again for each row, because it refers to `c`. The test on the address matters:
        // opening the window while the document is being read would end the run before its
        // download.
        reseau_.avant_le_morceau = [&](std::string_view url, std::size_t) {
            if (c.ouverte_pendant && url == adresse_du_fichier) {
                montrer_la_fenetre(true);
            }
        };
        // A promise can be kept only once, so each row has its own.
        std::promise<void> silence;
        reseau_.au_silence = [&silence](std::string_view) { silence.set_value(); };
        Journal journal;

        // The clock runs once the pieces are in, a tick of the watch at a time.
        executer(c.mode, std::chrono::seconds(maj::tic_du_telechargement_s),
                 [&silence] { ASSERT_EQ(silence.get_future().wait_for(filet), std::future_status::ready); });

        // Kept in a variable because the smatch below points into the matched string, which must
        // outlive it.
        const auto lignes = journal.lignes();
        ASSERT_EQ(lignes.size(), 2U);
        const std::regex attendu(fmt::format(
            R"(\[maj\] 0\.1\.175 non installee {} : telechargement : plus rien n'arrive depuis (\d+) s)", c.mot));
        std::smatch trouve;
        ASSERT_TRUE(std::regex_match(lignes[1], trouve, attendu)) << lignes[1];
        // A lower bound and not an exact figure: silence is looked at once per tick, so the
        // reported number depends on where the tick falls.
        EXPECT_GE(std::stoi(trouve[1]), 60) << "a silence is a stall only beyond 60 s";
        // The page must get the same words as the log. The detail is cut from the line, since its
        // seconds are not known beforehand, then dumped as JSON to gain its quotes.
        const std::string detail = lignes[1].substr(lignes[1].find("telechargement : "));
        std::vector<std::string> attendus{enregistrement("telecharge", "null"), enregistrement("telecharge", "0.01")};
        if (c.echec_publie) {
            attendus.push_back(enregistrement("echec", "null", nlohmann::json(detail).dump()));
        }
        // The payload null tells the page that no update is under way any more. It follows the
        // failure, so the page has received the reason before the step is cleared.
        attendus.emplace_back("null");
        EXPECT_THAT(enregistrements(), ElementsAreArray(attendus));
        EXPECT_EQ(maj_.etape(), std::nullopt);
        EXPECT_EQ(programme_en_place(), "version A");
    }
    EXPECT_EQ(redemarrages(), 0);
}

// The reason to wait is asked again after the download. It did not exist when the run began, so
// the file is fetched to the end (part 1.0) and then dropped: no place recorded, no replacement,
// no restart, and the page is left to offer the release.
TEST_F(TacheDeMaj, AnObstacleDuringTheDownloadDropsTheBytes)
{
    montrer_la_fenetre(true);
    reseau_.avant_le_morceau = [this](std::string_view url, std::size_t) {
        if (url == adresse_du_fichier) {
            garde_.armee = true; // the user starts editing settings
        }
    };
    Journal journal;

    executer(maj::Mode::au_lancement);

    EXPECT_THAT(journal.lignes(), ElementsAre("[maj] 0.1.175 trouvee au lancement, telechargement",
                                              "[maj] 0.1.175 telechargee, laissee a la page : des "
                                              "reglages ne sont pas enregistres"));
    EXPECT_THAT(enregistrements(),
                ElementsAre(enregistrement("telecharge", "null"), enregistrement("telecharge", "1.0"), "null"));
    EXPECT_EQ(programme_en_place(), "version A");
    EXPECT_EQ(installateur_.remplacements, 0);
    EXPECT_EQ(places_enregistrees_.load(), 0);
    EXPECT_EQ(redemarrages(), 0);
}

// The failures are set off from a_l_installation, after the download. Set before the run, the
// obstacle would end it without a request, as in AnObstacleMakesNoRequest, and the removal of the
// marker would not be tried.
TEST_F(TacheDeMaj, AFailedInstallRemovesTheMarkerAndTellsThePageWhenItLooks)
{
    struct Cas {
        const char* nom;
        maj::Mode mode;
        bool visible;
        bool marque_a_l_installation;
        bool echec_publie;
        const char* mot;
        std::function<void(memoire::InstallateurMemoire&)> panne; // once the download is done
        std::string detail;
    };
    // An obstacle that appears late: the installer had none when the run started. The lock is
    // needed because this is called from within the run.
    const auto plus_de_dossier = [](memoire::InstallateurMemoire& i) {
        std::scoped_lock v(i.verrou);
        i.obstacle_joue = plateforme::Obstacle{.empechement = plateforme::Empechement::dossier_non_inscriptible,
                                               .chemin = "/opt/quillmoor",
                                               .raison = "No such file or directory"};
    };
    const std::string obstacle = "installation : Quillmoor ne peut pas se mettre "
                                 "à jour : il ne peut pas écrire dans "
                                 "/opt/quillmoor (No such file or directory).";
    // No obstacle this time; the replacement itself fails, and its message reaches the log and the
    // page after the same "installation : ".
    const auto disque_plein = [](memoire::InstallateurMemoire& i) {
        std::scoped_lock v(i.verrou);
        i.echec_du_remplacement = "ecriture impossible : No space left on device";
    };
    const Cas cas[] = {
        {"at launch", maj::Mode::au_lancement, true, false, true, "au lancement", plus_de_dossier, obstacle},
        {"window closed", maj::Mode::fenetre_fermee, false, true, false, "fenetre fermee", plus_de_dossier, obstacle},
        {"the replacement fails", maj::Mode::au_lancement, true, false, true, "au lancement", disque_plein,
         "installation : ecriture impossible : No space left on device"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        oublier_les_emissions();
        montrer_la_fenetre(c.visible);
        {
            // Clears the failure of the row before, which would otherwise stop this one too soon.
            // The inner block gives the lock back before the run, whose hook takes the same lock.
            std::scoped_lock v(installateur_.verrou);
            installateur_.obstacle_joue.reset();
            installateur_.echec_du_remplacement.reset();
        }
        // Empty until the hook runs, so a run that never reached the install differs from both
        // true and false and fails the comparison below.
        std::optional<bool> marque_vue;
        a_l_installation = [&] {
            // Looked at before the failure is set off: the marker is expected at this moment only
            // for the closed-window run.
            marque_vue = marque_presente();
            c.panne(installateur_);
        };
        Journal journal;

        executer(c.mode);

        EXPECT_EQ(marque_vue, c.marque_a_l_installation);
        // Whatever the mode, a marker left behind would make a later launch stay hidden although
        // nothing was installed.
        EXPECT_FALSE(marque_presente());
        EXPECT_THAT(journal.lignes(), ElementsAre("[maj] 0.1.175 trouvee " + std::string(c.mot) + ", telechargement",
                                                  fmt::format("[maj] 0.1.175 non installee {} : {}", c.mot, c.detail)));
        // `installe` is announced as the install begins, so it is also there when the install then
        // fails.
        std::vector<std::string> attendus{enregistrement("telecharge", "null"), enregistrement("telecharge", "1.0"),
                                          enregistrement("installe", "1.0")};
        if (c.echec_publie) {
            attendus.push_back(enregistrement("echec", "null", nlohmann::json(c.detail).dump()));
        }
        attendus.emplace_back("null");
        EXPECT_THAT(enregistrements(), ElementsAreArray(attendus));
        EXPECT_EQ(programme_en_place(), "version A");
    }
    EXPECT_EQ(redemarrages(), 0);
}

TEST_F(TacheDeMaj, AWrongSignatureInstallsNothing)
{
    // Bytes and comment are those of the real release and just the key differs, so the refusal can
    // come only from the signature.
    essais::DossierTemporaire autre;
    const auto [pub, sec] = essais::nouvelle_paire(autre);
    essais::ecrire_le_fichier(autre / "quillmoor", programme_);
    publier_le_document(nouvelle, "linux-x86_64",
                        essais::signer(autre / "quillmoor", sec,
                                       {.commentaire = maj::commentaire_de_programme("linux-x86_64", nouvelle)}));
    montrer_la_fenetre(true);
    Journal journal;

    executer(maj::Mode::au_lancement);

    const std::string detail = "telechargement : signature refusee";
    EXPECT_THAT(journal.lignes(), ElementsAre("[maj] 0.1.175 trouvee au lancement, telechargement",
                                              "[maj] 0.1.175 non installee au lancement : " + detail));
    // The part reaches 1.0 before the failure: the signature covers the whole file and is checked
    // once it is in.
    EXPECT_THAT(enregistrements(),
                ElementsAre(enregistrement("telecharge", "null"), enregistrement("telecharge", "1.0"),
                            enregistrement("echec", "null", nlohmann::json(detail).dump()), "null"));
    EXPECT_EQ(programme_en_place(), "version A");
    EXPECT_EQ(installateur_.remplacements, 0);
    EXPECT_EQ(redemarrages(), 0);
}

// The key signed it, but not as this release: nothing is installed, whatever
// the release document announces.
TEST_F(TacheDeMaj, OnlyWhatWasSignedAsThisReleaseIsInstalled)
{
    struct Cas {
        const char* nom;
        std::string octets;
        std::string commentaire;
        std::string detail;
    };
    const std::vector<Cas> cas{
        {"an older release, announced as the new one", programme_,
         maj::commentaire_de_programme("linux-x86_64", "0.1.170"),
         "signature d'une autre version : 0.1.170 au lieu de 0.1.175"},
        {"another platform's build", programme_, maj::commentaire_de_programme("linux-aarch64", nouvelle),
         "signature d'une autre plateforme : linux-aarch64 au lieu de "
         "linux-x86_64"},
        {"an interface bundle signed as this release", std::string("\x1f\x8b\x08\x00", 4) + std::string(996, 'z'),
         maj::commentaire_de_programme("linux-x86_64", nouvelle), "fichier refuse : ce n'est pas un programme ELF"},
    };
    montrer_la_fenetre(true);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        reseau_.repondre(adresse_du_fichier, memoire::ReponseJouee::fichier(c.octets));
        // Signed anew for each row, as the signature must hold for these very bytes and this
        // comment; otherwise the answer would be "signature refusee" and hide the check that is
        // meant.
        publier_le_document(nouvelle, "linux-x86_64", signer(c.octets, c.commentaire));
        Journal journal;

        executer(maj::Mode::au_lancement);

        // The detail starts with "telechargement : " because these checks belong to the download
        // step; the install step is not reached.
        EXPECT_THAT(journal.lignes(),
                    ElementsAre("[maj] 0.1.175 trouvee au lancement, telechargement",
                                "[maj] 0.1.175 non installee au lancement : telechargement : " + c.detail));
        EXPECT_EQ(programme_en_place(), "version A");
    }
    // Checked after the loop, so the count covers the three rows together.
    EXPECT_EQ(installateur_.remplacements, 0);
    EXPECT_EQ(redemarrages(), 0);
}

TEST_F(TacheDeMaj, RunsThatEndWithoutDownloading)
{
    struct Cas {
        const char* nom;
        maj::Mode mode;
        int statut;
        std::string version;
        std::string plateforme;
        bool visible;
        bool armee;
        bool page_installe;
        // Empty when the run is to say nothing at all.
        std::vector<std::string> lignes;
    };
    // The same outcome is worded by mode: "up to date" is logged at launch but not with the window
    // closed, where the check comes back each period. The platform key must match in full, so
    // linux-x86_64-deb does not serve linux-x86_64. The last row has a release to offer, yet the
    // open window leaves it to the page, without a line.
    const std::vector<Cas> cas{
        {"no release (204)",
         maj::Mode::au_lancement,
         204,
         "0.1.175",
         "linux-x86_64",
         true,
         false,
         false,
         {"[maj] a jour au lancement"}},
        {"same version",
         maj::Mode::au_lancement,
         200,
         "0.1.174",
         "linux-x86_64",
         true,
         false,
         false,
         {"[maj] a jour au lancement"}},
        {"an older version offered",
         maj::Mode::au_lancement,
         200,
         "0.1.173",
         "linux-x86_64",
         true,
         false,
         false,
         {"[maj] a jour au lancement"}},
        {"same version, window closed: nothing said",
         maj::Mode::fenetre_fermee,
         200,
         "0.1.174",
         "linux-x86_64",
         false,
         false,
         false,
         {}},
        {"no entry for this platform",
         maj::Mode::fenetre_fermee,
         200,
         "0.1.175",
         "windows-x86_64",
         false,
         false,
         false,
         {"[maj] recherche fenetre fermee sans reponse : aucune version pour "
          "linux-x86_64 dans le document"}},
        {"only a package for another installer",
         maj::Mode::fenetre_fermee,
         200,
         "0.1.175",
         "linux-x86_64-deb",
         false,
         false,
         false,
         {"[maj] recherche fenetre fermee sans reponse : aucune version pour "
          "linux-x86_64 dans le document"}},
        {"a server error",
         maj::Mode::fenetre_fermee,
         500,
         "0.1.175",
         "linux-x86_64",
         false,
         false,
         false,
         {"[maj] recherche fenetre fermee sans reponse : reponse HTTP 500 du "
          "document de version"}},
        {"quit guard armed",
         maj::Mode::au_lancement,
         200,
         "0.1.175",
         "linux-x86_64",
         true,
         true,
         false,
         {"[maj] 0.1.175 disponible, laissee a la page : des reglages ne sont "
          "pas enregistres"}},
        {"the page installs already",
         maj::Mode::fenetre_fermee,
         200,
         "0.1.175",
         "linux-x86_64",
         false,
         false,
         true,
         {"[maj] 0.1.175 disponible, laissee a la page : la page installe deja"}},
        {"window opened before the download",
         maj::Mode::fenetre_fermee,
         200,
         "0.1.175",
         "linux-x86_64",
         true,
         false,
         false,
         {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        publier_le_document(c.version, c.plateforme, {}, c.statut);
        montrer_la_fenetre(c.visible);
        // Both flags are written for every row, false included, so that an obstacle set by one
        // does not last into the next.
        garde_.armee = c.armee;
        maj_.installation_page_en_cours = c.page_installe;
        Journal journal;

        executer(c.mode);

        EXPECT_EQ(journal.lignes(), c.lignes);
    }
    // These hold for the whole table: no row may publish a step or ask for the file.
    EXPECT_THAT(enregistrements(), IsEmpty());
    EXPECT_EQ(reseau_.demandes(adresse_du_fichier), 0U);
    EXPECT_EQ(maj_.etape(), std::nullopt);
}

TEST_F(TacheDeMaj, WithoutNetworkFourAttemptsAtRisingSecondsThenTheRunGivesUp)
{
    reseau_.repondre(adresse_du_document, {.erreur = "connexion impossible : Connection refused"});
    Journal journal;

    // Steps of one second, because the attempts wait on the clock; with the default step the run
    // would not come to its end.
    executer(maj::Mode::au_lancement, std::chrono::seconds(1));

    const auto lignes = journal.lignes();
    // Four attempts and the line that gives up.
    ASSERT_EQ(lignes.size(), 5U);
    const std::regex tentative(
        R"(\[maj\] recherche du lancement sans reponse \((\d+) s\) : connexion impossible : Connection refused)");
    // Starts at zero and follows the last second read, so the logged times may stay level but
    // never go back.
    std::int64_t precedente = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        std::smatch trouve;
        ASSERT_TRUE(std::regex_match(lignes[i], trouve, tentative)) << lignes[i];
        const std::int64_t s = std::stoll(trouve[1]);
        // The clock advances in steps and may pass the planned second a little, hence "at least"
        // and not "equal".
        EXPECT_GE(s, maj::essais_au_lancement_s[i]) << "an attempt never comes before its time";
        EXPECT_GE(s, precedente);
        precedente = s;
    }
    // The last line repeats the error of the attempts and tells that the page will try again, so
    // the log alone explains the end.
    EXPECT_EQ(lignes[4], "[maj] recherche du lancement abandonnee, la page "
                         "reessaiera : connexion impossible : "
                         "Connection refused");
    EXPECT_EQ(reseau_.demandes(adresse_du_document), 4U);
    EXPECT_THAT(enregistrements(), IsEmpty());
    EXPECT_FALSE(maj_.maj_en_cours.load());
}

TEST_F(TacheDeMaj, OnlyOneRunAtATime)
{
    // Set by hand to play the other run. The one started here must leave at once, and must not
    // clear on its way out a flag it did not set.
    maj_.maj_en_cours = true; // another run is going on
    Journal journal;

    executer(maj::Mode::au_lancement);

    EXPECT_THAT(journal.lignes(), IsEmpty());
    EXPECT_THAT(reseau_.adresses(), IsEmpty());
    EXPECT_TRUE(maj_.maj_en_cours.load()) << "the flag belongs to the run going on";
}

TEST_F(TacheDeMaj, AnUnusableEndpointOrKeyStopsTheRunBeforeAnyRequest)
{
    struct Cas {
        const char* nom;
        maj::ReglagesDeMaj reglages;
        std::string ligne;
    };
    const std::vector<Cas> cas{
        {"a key that is not Base64",
         {.point_d_acces = std::string(adresse_du_document), .cle_publique = "pas du base64", .version_courante = "1"},
         "[maj] recherche impossible : cle de mise a jour illisible : "},
        {"a plain http endpoint",
         {.point_d_acces = "http://versions.test/updates/latest.json", .cle_publique = "Y2xl", .version_courante = "1"},
         "[maj] recherche impossible : point d'acces invalide : "
         "http://versions.test/updates/latest.json"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Built on the fixture's network and installer with the row's settings, so that reseau_
        // can show after the loop that neither run sent a request.
        maj::FaciliteDeMaj facilite(reseau_, installateur_, c.reglages);
        maj::ContexteDeMaj contexte{.boucle = coquille_,
                                    .fenetres = coquille_,
                                    .vues = coquille_,
                                    .maj = maj_,
                                    .raison_d_attendre = [&] { return raison_d_attendre(garde_, maj_); },
                                    .facilite = facilite,
                                    .runtime = runtime_,
                                    .durees = durees_courtes};
        Journal journal;

        executer(contexte, maj::Mode::au_lancement);

        // Only the start is compared: for the unreadable key, the message goes on with the reason
        // given by the decoding.
        EXPECT_THAT(journal.lignes(), ElementsAre(StartsWith(c.ligne)));
    }
    EXPECT_THAT(reseau_.adresses(), IsEmpty());
}

// An installation that cannot replace its own program looks for nothing: the
// page tells the user how to update instead.
TEST_F(TacheDeMaj, AnObstacleMakesNoRequest)
{
    // Set before the runs, unlike in AFailedInstallRemovesTheMarkerAndTellsThePageWhenItLooks, so
    // it is met before the search.
    installateur_.obstacle_joue = plateforme::Obstacle{.empechement = plateforme::Empechement::gestionnaire_de_paquets,
                                                       .chemin = "/usr/bin/quillmoor"};
    Journal journal;

    montrer_la_fenetre(true);
    executer(maj::Mode::au_lancement);
    montrer_la_fenetre(false);
    executer(maj::Mode::fenetre_fermee);

    // Two runs but one line: the launch run gives the reason, and the closed-window run stops
    // without a word.
    EXPECT_THAT(journal.lignes(), ElementsAre("[maj] recherche du lancement coupee : Quillmoor a été "
                                              "installé par le "
                                              "gestionnaire de paquets : mettez-le à jour avec lui."));
    EXPECT_THAT(reseau_.adresses(), IsEmpty());
    EXPECT_THAT(enregistrements(), IsEmpty());
    EXPECT_EQ(programme_en_place(), "version A");
}

TEST_F(TacheDeMaj, TheLaunchSwitchStopsOnlyTheLaunchCheck)
{
    {
        // The journal lives for this block alone, so lines of the watch started below are not part
        // of the comparison.
        Journal journal;
        maj::demarrer_la_recherche_au_lancement(contexte_, "");
        EXPECT_THAT(journal.lignes(), ElementsAre("[maj] recherche du lancement coupee "
                                                  "(QUILLMOOR_SANS_MAJ_AU_LANCEMENT)"));
    }
    // The watch still runs: with the window in the tray, a check each period.
    publier_le_document(nouvelle, "linux-x86_64", {}, 204);
    constexpr std::chrono::minutes periode{15};
    // The 204 published just before means no release, so each check ends at the document and the
    // watch goes back to sleep without installing.
    maj::demarrer_la_veille(contexte_, periode);
    for (std::size_t n = 1; n <= 3; ++n) {
        // The watch must be waiting on the clock before time moves. Advanced too early, the clock
        // would pass a period that the watch has not begun to count, and the check would not come.
        ASSERT_TRUE(coquille_.temps.attendre_des_attentes(1, filet));
        // After n - 1 periods there have been n - 1 checks: the watch waits first and looks
        // afterwards, so there is none at the start.
        EXPECT_EQ(reseau_.demandes(adresse_du_document), n - 1) << "not before its period";
        coquille_.avancer(periode);
        EXPECT_TRUE(reseau_.attendre(adresse_du_document, n, filet));
    }
}

// ---- the page's own update path

class CheminDeLaPage : public TacheDeMaj {
protected:
    CheminDeLaPage() { etats_.enregistrer<MajAuLancement>(); }

    // Sends a page command through the bridge and gives back its answer or its error, so that a
    // test reads as a sequence of calls. A command whose download is held back cannot go this way;
    // those tests use pont_.traiter.
    Resultat<Json> appeler(std::string commande, Json args = Json::object())
    {
        return pont_.appeler(std::move(commande), std::move(args));
    }
    std::vector<Json> canal(std::string_view nom) { return pont_.canal(nom); }

    Configuration configuration_;
    Etats etats_;
    memoire::OuvreurMemoire ouvreur_;
    // Separate from reseau_, through which the updater goes: requests counted on reseau_ are then
    // those of the updates alone.
    memoire::ReseauMemoire http_de_la_page_{memoire::ReponseJouee{}};
    memoire::PartiesDuPont parties_{coquille_, http_de_la_page_, runtime_};
    // The bridge is given the contexte_ of the base class, so page and task share one installer,
    // one network and one set of settings. As base members these are built before this and
    // destroyed after it.
    Contexte pont_contexte_{configuration_,     etats_,           coquille_,       ouvreur_, http_de_la_page_, runtime_,
                            parties_.fenetrage, parties_.discord, parties_.bureau, contexte_};
    memoire::PontSurLaBoucle pont_{coquille_, pont_contexte_, filet};
};

// The page does in separate commands what the task does in one run: the check gives a handle, the
// download fills it, the install uses it.
TEST_F(CheminDeLaPage, CheckDownloadWithProgressRecordsThenInstall)
{
    reseau_.repondre(adresse_du_fichier, memoire::ReponseJouee::fichier(programme_, {300}));

    const auto trouvee = appeler("updater:check", Json{{"timeout", 15000}});

    ASSERT_TRUE(trouvee) << trouvee.error();
    EXPECT_EQ((*trouvee)["currentVersion"], "0.1.174");
    EXPECT_EQ((*trouvee)["version"], "0.1.175");
    EXPECT_EQ((*trouvee)["date"], "2026-03-01T10:00:00Z");
    EXPECT_EQ((*trouvee)["body"], "Corrections");
    EXPECT_EQ((*trouvee)["rawJson"]["severite"], "obligatoire");
    // The check's request is the last one so far; its limit is the page's 15000 ms instead of the
    // ten seconds of durees_courtes.
    EXPECT_EQ(reseau_.requetes().back().delai_total, std::chrono::milliseconds(15000)) << "the page's time-out";
    const Json rid = (*trouvee)["rid"];
    ASSERT_TRUE(rid.is_number_integer());

    // Knowing the handle is not enough: without downloaded bytes the install is refused, and the
    // handle stays usable for the download that follows.
    EXPECT_EQ(appeler("updater:install", Json{{"rid", rid}}),
              Resultat<Json>(Echec("rien de telecharge pour cette mise a jour")));
    EXPECT_EQ(appeler("updater:download", Json{{"rid", rid}, {"onEvent", "telechargement-7"}}), Json(nullptr));
    // The piece of 300 is followed by the remaining 700, and the lengths add up to the announced
    // 1000. Progress gives the length of each piece, not the running total.
    EXPECT_THAT(canal("telechargement-7"),
                ElementsAre(Json::parse(R"({"event":"Started","data":{"contentLength":1000}})"),
                            Json::parse(R"({"event":"Progress","data":{"chunkLength":300}})"),
                            Json::parse(R"({"event":"Progress","data":{"chunkLength":700}})"),
                            Json::parse(R"({"event":"Finished"})")));
    EXPECT_EQ(programme_en_place(), "version A") << "downloading installs nothing";

    EXPECT_EQ(appeler("updater:install", Json{{"rid", rid}}), Json(nullptr));
    EXPECT_EQ(programme_en_place(), programme_);
    EXPECT_EQ(redemarrages(), 0) << "the page asks for the restart itself";
    EXPECT_EQ(maj::essai_a_surveiller(contexte_),
              (plateforme::ProgrammeALEssai{contexte_.durees.essai_du_programme, std::string(nouvelle)}))
        << "on trial all the same";
}

TEST_F(CheminDeLaPage, AnswersNullWithoutReleaseAndRefusesUnknownHandles)
{
    publier_le_document(nouvelle, "linux-x86_64", {}, 204);
    EXPECT_EQ(appeler("updater:check"), Json(nullptr));
    // No check has handed out 42: the only one so far answered null and gave no handle.
    EXPECT_EQ(appeler("updater:download_and_install", Json{{"rid", 42}, {"onEvent", "c"}}),
              Resultat<Json>(Echec("mise a jour inconnue : 42")));
    publier_le_document(nouvelle);
    const auto trouvee = appeler("updater:check");
    ASSERT_TRUE(trouvee) << trouvee.error();
    // The channel name is refused for its space and apostrophe. The handle is not lost by this, as
    // the next call succeeds with it.
    EXPECT_EQ(appeler("updater:download", Json{{"rid", (*trouvee)["rid"]}, {"onEvent", "pas d'espace"}}),
              Resultat<Json>(Echec("nom de canal invalide : seuls les lettres, "
                                   "chiffres, - / : et _ sont permis")));
    // Both steps in one command, with the same answer as the separate install.
    EXPECT_EQ(appeler("updater:download_and_install", Json{{"rid", (*trouvee)["rid"]}, {"onEvent", "c"}}),
              Json(nullptr));
    EXPECT_EQ(programme_en_place(), programme_);
}

// Bytes the page had downloaded are checked again when it asks to install.
TEST_F(CheminDeLaPage, ADownloadThatFailsItsCheckLeavesNothingToInstall)
{
    // An ARM program of the same length under the signature of programme_. It would fail the
    // machine check as well, but the signature is checked first and gives the message.
    reseau_.repondre(adresse_du_fichier, memoire::ReponseJouee::fichier(essais::programme_elf(1000, 183)));
    const auto trouvee = appeler("updater:check");
    ASSERT_TRUE(trouvee && trouvee->is_object());
    const Json rid = (*trouvee)["rid"];

    EXPECT_EQ(appeler("updater:download", Json{{"rid", rid}, {"onEvent", "c"}}),
              Resultat<Json>(Echec("signature refusee")));
    // The refused bytes were not kept with the handle, so the answer is the same as if no download
    // had taken place.
    EXPECT_EQ(appeler("updater:install", Json{{"rid", rid}}),
              Resultat<Json>(Echec("rien de telecharge pour cette mise a jour")));
    EXPECT_EQ(installateur_.remplacements, 0);
}

// The page shows a download as started as soon as the answer's head is in,
// with the announced size, even while no byte of the body has come.
TEST_F(CheminDeLaPage, StartedComesWithTheHeadBeforeAnyData)
{
    const auto trouvee = appeler("updater:check");
    ASSERT_TRUE(trouvee && trouvee->is_object());
    std::promise<void> corps_libere;
    auto liberation = corps_libere.get_future().share();
    // Holds back the body while the head goes through. A shared future, because the hook is copied
    // and called for each piece; once released, later calls return at once. The limit keeps a
    // failed test from hanging the network.
    reseau_.avant_le_morceau = [liberation](std::string_view, std::size_t) { (void)liberation.wait_for(filet); };
    // The shared pointer lets the answer's callback own the promise, which cannot be copied, and
    // keeps it alive until the answer comes.
    auto telechargement = std::make_shared<std::promise<Resultat<Json>>>();
    auto fin = telechargement->get_future();
    // The command is handed over on the loop without waiting for its answer. Waiting would block
    // the test, as the answer comes only after the body that the test itself is holding back.
    sur_la_boucle_et_attendre(coquille_, [&] {
        pont_.traiter(pont::Appel{"main", "updater:download", Json{{"rid", (*trouvee)["rid"]}, {"onEvent", "tete"}}},
                      pont::Reponse([telechargement](Resultat<Json> r) { telechargement->set_value(std::move(r)); }));
    });
    const auto debut = std::chrono::steady_clock::now();
    while (canal("tete").empty() && std::chrono::steady_clock::now() - debut < filet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // waits for the record, not for time
    }
    // One record and no Progress: the size comes from the head, not from received data.
    EXPECT_EQ(canal("tete"), std::vector<Json>{Json::parse(R"({"event":"Started","data":{"contentLength":1000}})")});

    corps_libere.set_value();
    ASSERT_EQ(fin.wait_for(filet), std::future_status::ready);
    EXPECT_EQ(fin.get(), Json(nullptr));
    const auto records = canal("tete");
    EXPECT_EQ(records.back(), Json::parse(R"({"event":"Finished"})"));
    // Started was sent early and must not be sent again when the first piece arrives. The
    // projection compares just the `event` field of the records.
    EXPECT_EQ(std::ranges::count(records, Json("Started"), [](const Json& r) { return r["event"]; }), 1);
}

// A program that cannot replace its own file never downloads a release: the
// task does not even look for one, and the page learns why from
// update_obstacle.
TEST_F(CheminDeLaPage, AProgramThatCannotReplaceItselfNeverDownloads)
{
    installateur_.obstacle_joue = plateforme::Obstacle{.empechement = plateforme::Empechement::programme_fige,
                                                       .chemin = "/opt/quillmoor/quillmoor",
                                                       .raison = "Operation not permitted"};
    const std::string raison = "Quillmoor ne peut pas se mettre à jour : son programme "
                               "/opt/quillmoor/quillmoor ne "
                               "peut pas être remplacé (Operation not permitted).";
    // One sentence serves three places: this answer, the log line of the launch run and the
    // refusal of the download.
    EXPECT_EQ(appeler("update_obstacle"), Json(raison));
    Journal journal;

    montrer_la_fenetre(true);
    executer(maj::Mode::au_lancement);
    montrer_la_fenetre(false);
    executer(maj::Mode::fenetre_fermee);

    EXPECT_THAT(journal.lignes(), ElementsAre("[maj] recherche du lancement coupee : " + raison));
    EXPECT_THAT(reseau_.adresses(), IsEmpty()) << "the task does not even look";
    // The page still learns of the release, to show it with the reason; a
    // download it asks for is refused before any request.
    const auto trouvee = appeler("updater:check");
    ASSERT_TRUE(trouvee && trouvee->is_object());
    EXPECT_EQ(appeler("updater:download_and_install", Json{{"rid", (*trouvee)["rid"]}, {"onEvent", "c"}}),
              Resultat<Json>(Echec(raison)));
    // The refusal came before the download, not after a file had been fetched for nothing.
    EXPECT_EQ(reseau_.demandes(adresse_du_fichier), 0U);
    EXPECT_THAT(enregistrements(), IsEmpty());
    EXPECT_EQ(programme_en_place(), "version A");

    // The installer is asked at each call, so the answer turns to null as soon as the obstacle is
    // gone.
    installateur_.obstacle_joue.reset();
    EXPECT_EQ(appeler("update_obstacle"), Json(nullptr));
}

// The page keeps checking every few minutes while a slow download runs; the
// handle of that download stays valid however many releases it is handed.
TEST_F(CheminDeLaPage, AHandleInUseOutlivesLaterChecks)
{
    // The held download is no stall: the clock does not move meanwhile.
    const auto trouvee = appeler("updater:check");
    ASSERT_TRUE(trouvee && trouvee->is_object());
    const Json rid = (*trouvee)["rid"];
    std::promise<void> premier_morceau;
    std::promise<void> reprendre;
    auto reprise = reprendre.get_future().share();
    // Only the first piece of the file is held. The checks made meanwhile go through the same
    // network, so blocking their document would stop the test, and a second set_value on the
    // promise would throw.
    reseau_.avant_le_morceau = [&premier_morceau, reprise](std::string_view url, std::size_t rang) {
        if (url == adresse_du_fichier && rang == 0) {
            premier_morceau.set_value();
            reprise.wait();
        }
    };
    auto telechargement = std::make_shared<std::promise<Resultat<Json>>>();
    auto fin = telechargement->get_future();
    sur_la_boucle_et_attendre(coquille_, [&] {
        pont_.traiter(pont::Appel{"main", "updater:download", Json{{"rid", rid}, {"onEvent", "lent"}}},
                      pont::Reponse([telechargement](Resultat<Json> r) { telechargement->set_value(std::move(r)); }));
    });
    // The later checks must start only when the download is really under way; before that the
    // handle would not yet be in use.
    ASSERT_EQ(premier_morceau.get_future().wait_for(filet), std::future_status::ready);

    std::vector<Json> suivantes;
    // Two more checks than the number of handles kept, so the first one would have been dropped if
    // its download did not hold it.
    for (std::size_t i = 0; i < maj::MajsDeLaPage::gardees + 2; ++i) {
        const auto encore = appeler("updater:check");
        ASSERT_TRUE(encore && encore->is_object());
        suivantes.push_back((*encore)["rid"]);
    }
    reprendre.set_value();
    ASSERT_EQ(fin.wait_for(filet), std::future_status::ready);
    EXPECT_EQ(fin.get(), Json(nullptr));

    // The bytes were stored under the old handle, although more than `gardees` newer ones had been
    // given out before the download ended.
    EXPECT_EQ(appeler("updater:install", Json{{"rid", rid}}), Json(nullptr));
    EXPECT_EQ(programme_en_place(), programme_);
    // Releases only looked at are still forgotten beyond the last few.
    EXPECT_EQ(appeler("updater:install", Json{{"rid", suivantes.front()}}),
              Resultat<Json>(Echec(fmt::format("mise a jour inconnue : {}", suivantes.front().dump()))));
}

} // namespace
} // namespace quillmoor

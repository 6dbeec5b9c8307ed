// A program release on trial: kept once it reports ready, undone otherwise,
// and a release undone here is never offered again.
#include "coquille/garde.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/tache.hpp"
#include "memoire/boucle_sur_un_fil.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/journal_d_erreurs.hpp"
#include "memoire/maj_memoire.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "plateforme/boucle.hpp"

#include <asio/co_spawn.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <future>

namespace quillmoor {
namespace {

using maj::MajAuLancement;

using namespace quillmoor::coquille;

namespace fs = std::filesystem;
using plateforme::Demarrage;
using plateforme::IssueDuDemarrage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The scripted network answers and counts by address, so requests to these two tell a check (the
// document) from a download (the file).
constexpr std::string_view adresse_du_document = "https://versions.test/updates/latest.json";
constexpr std::string_view adresse_du_fichier = "https://versions.test/quillmoor";

// Runs the real trial code of maj:: over an in-memory shell, network and installer, with refusals
// kept in a real file in a temporary folder. Each test gets a fresh set, so only the rows of one
// test's table can influence each other.
class EssaiDuProgramme : public ::testing::Test {
protected:
    // The document offers 0.1.175 while facilite_ says the program is 0.1.174, so a check finds a
    // newer release unless something else sets it aside.
    EssaiDuProgramme()
    {
        // A release that is always found.
        reseau_.repondre(adresse_du_document,
                         memoire::ReponseJouee{.morceaux = {memoire::document_de_version("0.1.175", "linux-x86_64",
                                                                                         adresse_du_fichier, "c2ln")}});
    }

    // Puts in place the two things a trial needs: a previous program to go back to, and the
    // version this process installed. With either one lacking, essai_a_surveiller returns nothing.
    void installe_par_ce_processus()
    {
        installateur_.precedent = "version A";
        // The context's version on trial is written under its mutex, which is held until the end
        // of this method.
        std::scoped_lock v(contexte_.verrou_de_l_essai);
        contexte_.version_a_l_essai = "0.1.175";
    }

    // The stream is a temporary: it truncates the file, and closes it at the end of the statement,
    // so a read that follows sees the whole text.
    void ecrire(std::string_view texte) { std::ofstream(dossier_.chemin() / "programmes-refuses.json") << texte; }

    // Copies the payloads in a task on the loop and waits for it, so the test's thread does not
    // walk the list while the loop may be adding to it.
    std::vector<std::string> enregistrements()
    {
        return sur_la_boucle_et_attendre(coquille_, [this] {
            std::vector<std::string> charges;
            for (const auto& e : coquille_.emissions) {
                charges.push_back(e.charge);
            }
            return charges;
        });
    }

    // Declaration order matters here: the facility and the context are built from the members
    // above them, and destruction runs the other way, so the context goes before what it refers
    // to.
    memoire::DossierTemporaire dossier_;
    memoire::CoquilleMemoire coquille_;
    memoire::BoucleSurUnFil boucle_{coquille_};
    MajAuLancement maj_;
    GardeQuitter garde_;
    memoire::ReseauMemoire reseau_;
    memoire::InstallateurMemoire installateur_;
    maj::FaciliteDeMaj facilite_{reseau_, installateur_,
                                 maj::ReglagesDeMaj{.point_d_acces = std::string(adresse_du_document),
                                                    .cle_publique = "Y2xl",
                                                    .version_courante = "0.1.174"}};
    Runtime runtime_{1, 1};
    maj::ContexteDeMaj contexte_{
        .boucle = coquille_,
        .fenetres = coquille_,
        .vues = coquille_,
        .maj = maj_,
        .raison_d_attendre = [&] { return raison_d_attendre(garde_, maj_); },
        .facilite = facilite_,
        .runtime = runtime_,
        .dossier = [this] { return std::optional(dossier_.chemin()); },
    };
};

// Each row starts a trial, hands conclure_l_essai one outcome, then compares three traces: the
// installer's counters, the refusal file and the log.
TEST_F(EssaiDuProgramme, KeptWhenReadyUndoneAndRefusedOtherwise)
{
    // Both refusee and reessayee put the previous program back. Only refusee writes a refusal,
    // which is what keeps the release from being offered again.
    enum class Suite { gardee, refusee, reessayee };
    struct Cas {
        const char* nom;
        IssueDuDemarrage issue;
        Suite suite;
        const char* raison; // of the refusal; empty: none
    };
    // The number in an outcome depends on its kind: an exit code for arrete, a signal for tue,
    // seconds for muet and en_attente. So {tue, 11} becomes "(signal 11)" and {muet, 60} becomes
    // "en 60 s". The text holds the system's error for impossible, and the version announced for
    // autre_version.
    const Cas cas[] = {
        {"ready", {Demarrage::pret, 0, {}}, Suite::gardee, ""},
        {"exits at once", {Demarrage::arrete, 1, {}}, Suite::refusee, "elle s'est arrêtée au démarrage (code 1)"},
        {"crashes", {Demarrage::tue, 11, {}}, Suite::refusee, "elle a planté au démarrage (signal 11)"},
        {"its page never loads", {Demarrage::muet, 60, {}}, Suite::refusee, "elle n'a pas fini de démarrer en 60 s"},
        {"cannot be started",
         {Demarrage::impossible, 0, "Exec format error"},
         Suite::refusee,
         "elle n'a pas pu être lancée (Exec format error)"},
        // Published under another number than the program it carries.
        {"another version",
         {Demarrage::autre_version, 0, "0.1.174"},
         Suite::refusee,
         "elle se présente comme la version 0.1.174"},
        // Its page was talking to it, but the keyring's prompt went unanswered.
        {"start-up waiting on a prompt", {Demarrage::en_attente, 60, {}}, Suite::reessayee, ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Without this, the refusal written by "exits at once" would still be in the file when
        // "crashes" is read back.
        fs::remove(dossier_.chemin() / "programmes-refuses.json");
        installateur_.gardes = installateur_.retours = 0;
        // Set again for each row, so that a row does not depend on what the previous conclusion
        // left of the trial.
        installe_par_ce_processus();
        EXPECT_EQ(maj::essai_a_surveiller(contexte_),
                  (plateforme::ProgrammeALEssai{std::chrono::seconds(60), "0.1.175"}));
        memoire::JournalDErreurs journal("[maj] ");

        maj::conclure_l_essai(contexte_, c.issue);

        // Exactly one of the two counters moves: a start-up still waiting gives 0 kept and 1
        // return, just like a crash.
        EXPECT_EQ(installateur_.gardes, c.suite == Suite::gardee ? 1 : 0);
        EXPECT_EQ(installateur_.retours, c.suite == Suite::gardee ? 0 : 1);
        const auto refus = maj::lire_les_refus(contexte_.dossier);
        switch (c.suite) {
        case Suite::gardee:
            EXPECT_THAT(refus, IsEmpty());
            EXPECT_THAT(journal.lignes(), IsEmpty());
            break;
        case Suite::refusee:
            // The same reason goes to the file and to the log, where the version and the rollback
            // are written around it.
            EXPECT_THAT(refus, ElementsAre(maj::Refus{.version = "0.1.175", .raison = c.raison}));
            EXPECT_THAT(
                journal.lignes(),
                ElementsAre(fmt::format("[maj] 0.1.175 ne demarre pas ({}) : version precedente remise", c.raison)));
            break;
        case Suite::reessayee:
            EXPECT_THAT(refus, IsEmpty()) << "offered again later";
            EXPECT_THAT(journal.lignes(),
                        ElementsAre("[maj] 0.1.175 attendait encore apres 60 s : version precedente remise, elle "
                                    "sera reessayee"));
            break;
        }
    }
}

// Started under watch, the new program checks itself before anything else.
TEST_F(EssaiDuProgramme, AProgramThatIsNotTheVersionInstalledSaysSoAndEnds)
{
    // A missing expected version and an empty one are separate cases, and both let the program go
    // on: there is nothing to compare with.
    struct Cas {
        const char* nom;
        std::optional<std::string> attendue;
        const char* version;
        bool accepte;
    };
    const Cas cas[] = {
        {"not started under watch", std::nullopt, "0.1.174", true},
        {"a watcher that said no version", "", "0.1.174", true},
        {"the version installed", "0.1.175", "0.1.175", true},
        {"the same version, written another way", "0.1.175+1", "0.1.175+1", true},
        {"another version", "0.1.175", "0.1.174", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        coquille_.version_attendue_jouee = c.attendue;
        // Cleared so that a report from one row cannot be mistaken for the next row's.
        coquille_.autre_version_signalee.reset();
        memoire::JournalDErreurs journal("[maj] ");

        EXPECT_EQ(maj::accepter_la_version_installee(coquille_, c.version), c.accepte);

        if (c.accepte) {
            EXPECT_EQ(coquille_.autre_version_signalee, std::nullopt);
            EXPECT_THAT(journal.lignes(), IsEmpty());
        } else {
            // What is reported is the program's own version, 0.1.174, not the 0.1.175 expected. It
            // is the text an autre_version outcome carries in the test above.
            EXPECT_EQ(coquille_.autre_version_signalee, c.version);
            EXPECT_THAT(journal.lignes(),
                        ElementsAre("[maj] ce programme est la version 0.1.174, installee comme 0.1.175 : il "
                                    "s'arrete"));
        }
    }
}

// A program on trial checks nothing before it is judged: the release it
// carries might find itself newer than itself, and install again and again.
TEST_F(EssaiDuProgramme, AProgramOnTrialHoldsItsUpdateChecksUntilItIsReady)
{
    // An expected version is what marks this program as started under watch, hence on trial.
    coquille_.version_attendue_jouee = "0.1.175";
    maj::demarrer_les_recherches(contexte_, nullptr, std::chrono::hours(1));
    // Runs whatever is ready without blocking, so a check queued by the call above would have had
    // its chance before the count is read.
    runtime_.contexte().poll();
    EXPECT_EQ(reseau_.demandes(adresse_du_document), 0U);

    maj::page_en_attente(contexte_);
    EXPECT_EQ(coquille_.attentes_signalees, 1) << "its page reached it: the watcher hears it started";

    maj::programme_pret(contexte_);
    EXPECT_EQ(coquille_.demarrages_signales, 1);
    // The check runs asynchronously once programme_pret releases it, so the test waits for the
    // request instead of reading the count at once.
    EXPECT_TRUE(reseau_.attendre(adresse_du_document, 1, std::chrono::seconds(30))) << "checked once ready";
    maj::page_en_attente(contexte_);
    EXPECT_EQ(coquille_.attentes_signalees, 1) << "ready: nothing more to say";
}

// Takes away one condition of a trial at a time; installe_par_ce_processus sets both, then the
// previous program is removed again.
TEST_F(EssaiDuProgramme, OnlyAProgramThisProcessInstalledIsWatched)
{
    EXPECT_EQ(maj::essai_a_surveiller(contexte_), std::nullopt) << "nothing installed";
    installateur_.precedent = "version A"; // left by an install killed half-way: no version to refuse
    EXPECT_EQ(maj::essai_a_surveiller(contexte_), std::nullopt);
    installe_par_ce_processus();
    installateur_.precedent.reset(); // installed, but nothing kept to go back to
    EXPECT_EQ(maj::essai_a_surveiller(contexte_), std::nullopt);

    // Nothing to go back to: the program stays, and no refusal is recorded.
    memoire::JournalDErreurs journal("[maj] ");
    // The version on trial is still set at this point, so it is the absence of a previous program
    // alone that prevents the refusal.
    maj::conclure_l_essai(contexte_, {Demarrage::arrete, 1, {}});
    EXPECT_THAT(maj::lire_les_refus(contexte_.dossier), IsEmpty());
    EXPECT_THAT(journal.lignes(), ElementsAre(HasSubstr("aucune version precedente")));
}

TEST_F(EssaiDuProgramme, TheReadyPointKeepsTheProgramAndTellsTheWatcher)
{
    // No version on trial is set here: a previous program left on disk is enough for
    // programme_pret to keep the current one.
    installateur_.precedent = "version A"; // even one whose watcher was killed
    maj::programme_pret(contexte_);
    EXPECT_EQ(installateur_.gardes, 1);
    EXPECT_EQ(coquille_.demarrages_signales, 1);
    maj::programme_pret(contexte_); // a later launch: nothing left to keep
    EXPECT_EQ(installateur_.gardes, 1);
}

// The refusal file is ours, but a broken one must never stop the program:
// it counts as none and is written whole at the next refusal.
TEST_F(EssaiDuProgramme, AnUnreadableRefusalFileIsNoRefusal)
{
    // Well-formed JSON with an empty list, padded with 71,680 spaces: its size is what is unusual
    // about it.
    const std::string gros = R"({"refusees":[)" + std::string(70 * 1024, ' ') + "]}";
    // The texts go wrong at different depths: not JSON, a root or a list of the wrong type, an
    // entry without a version or with "v1" as one, a repeated key, bytes that are not UTF-8.
    for (const std::string& texte :
         {std::string("pas du json"), std::string("[]"), std::string(R"({"refusees":{}})"),
          std::string(R"({"refusees":[{"raison":"x"}]})"), std::string(R"({"refusees":[{"version":"v1"}]})"),
          std::string(R"({"refusees":[{"version":"1.0.0"}],"refusees":[]})"), std::string("\xff\xfe"), gros}) {
        SCOPED_TRACE(texte.substr(0, 40));
        ecrire(texte);
        EXPECT_THAT(maj::lire_les_refus(contexte_.dossier), IsEmpty());
        // Must neither throw nor emit on such a file; the check after the loop covers the
        // emissions of all the texts.
        maj::annoncer_les_refus(contexte_);
        installe_par_ce_processus();
        maj::conclure_l_essai(contexte_, {Demarrage::tue, 6, {}});
        // Exactly one entry: nothing of the broken text survives beside the new refusal.
        EXPECT_EQ(maj::lire_les_refus(contexte_.dossier).size(), 1U);
    }
    EXPECT_THAT(enregistrements(), IsEmpty());
}

TEST_F(EssaiDuProgramme, ThePageHearsOfARefusalOnceAndTheReleaseIsNeverOfferedAgain)
{
    // Stands for a refusal recorded by an earlier run and not yet told, as "annoncee" is false.
    ecrire(
        R"x({"refusees":[{"version":"0.1.175","raison":"elle a planté au démarrage (signal 11)","annoncee":false}]})x");

    maj::annoncer_les_refus(contexte_);
    maj::annoncer_les_refus(contexte_); // the next launch: already told

    const auto charges = enregistrements();
    ASSERT_EQ(charges.size(), 1U);
    const auto record = nlohmann::json::parse(charges[0]);
    EXPECT_EQ(record["etape"], "echec");
    EXPECT_EQ(record["version"], "0.1.175");
    EXPECT_EQ(record["erreur"],
              "installation : la version 0.1.175 n'a pas pu démarrer (elle a planté au démarrage (signal 11)) ; la "
              "mise à jour a été annulée et la version précédente remise.");

    // The check still finds 0.1.175: not downloaded, in either mode.
    memoire::JournalDErreurs journal("[maj] ");
    for (const auto mode : {maj::Mode::au_lancement, maj::Mode::fenetre_fermee}) {
        std::promise<void> fini;
        // The completion handler drops any exception and only signals the end; the test judges the
        // check by its requests and its log. It refers to fini, hence the wait within the same
        // pass.
        asio::co_spawn(runtime_.contexte(), maj::chercher_une_maj(contexte_, mode),
                       [&fini](const std::exception_ptr&) { fini.set_value(); });
        ASSERT_EQ(fini.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    EXPECT_EQ(reseau_.demandes(adresse_du_document), 2U) << "still checked";
    EXPECT_EQ(reseau_.demandes(adresse_du_fichier), 0U);
    // Two checks set the release aside, yet the log holds a single line.
    EXPECT_THAT(
        journal.lignes(),
        ElementsAre("[maj] 0.1.175 ecartee, elle n'a pas demarre ici : elle a planté au démarrage (signal 11)"));
}

} // namespace
} // namespace quillmoor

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

constexpr std::string_view adresse_du_document = "https://versions.test/updates/latest.json";
constexpr std::string_view adresse_du_fichier = "https://versions.test/quillmoor";

class EssaiDuProgramme : public ::testing::Test {
protected:
    EssaiDuProgramme()
    {
        // A release that is always found.
        reseau_.repondre(adresse_du_document,
                         memoire::ReponseJouee{.morceaux = {memoire::document_de_version("0.1.175", "linux-x86_64",
                                                                                         adresse_du_fichier, "c2ln")}});
    }

    void installe_par_ce_processus()
    {
        installateur_.precedent = "version A";
        std::scoped_lock v(contexte_.verrou_de_l_essai);
        contexte_.version_a_l_essai = "0.1.175";
    }

    void ecrire(std::string_view texte) { std::ofstream(dossier_.chemin() / "programmes-refuses.json") << texte; }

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
        .coquille = coquille_,
        .maj = maj_,
        .raison_d_attendre = [&] { return raison_d_attendre(garde_, maj_); },
        .facilite = facilite_,
        .runtime = runtime_,
        .dossier = [this] { return std::optional(dossier_.chemin()); },
    };
};

TEST_F(EssaiDuProgramme, KeptWhenReadyUndoneAndRefusedOtherwise)
{
    struct Cas {
        const char* nom;
        IssueDuDemarrage issue;
        bool garde;
        const char* raison; // of the refusal; empty: none
    };
    const Cas cas[] = {
        {"ready", {Demarrage::pret, 0, {}}, true, ""},
        {"exits at once", {Demarrage::arrete, 1, {}}, false, "elle s'est arrêtée au démarrage (code 1)"},
        {"crashes", {Demarrage::tue, 11, {}}, false, "elle a planté au démarrage (signal 11)"},
        {"never ready", {Demarrage::muet, 60, {}}, false, "elle n'a pas fini de démarrer en 60 s"},
        {"cannot be started",
         {Demarrage::impossible, 0, "Exec format error"},
         false,
         "elle n'a pas pu être lancée (Exec format error)"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::remove(dossier_.chemin() / "programmes-refuses.json");
        installateur_.gardes = installateur_.retours = 0;
        installe_par_ce_processus();
        EXPECT_EQ(maj::essai_a_surveiller(contexte_), std::chrono::milliseconds(std::chrono::seconds(60)));
        memoire::JournalDErreurs journal("[maj] ");

        maj::conclure_l_essai(contexte_, c.issue);

        EXPECT_EQ(installateur_.gardes, c.garde ? 1 : 0);
        EXPECT_EQ(installateur_.retours, c.garde ? 0 : 1);
        const auto refus = maj::lire_les_refus(contexte_.dossier);
        if (c.garde) {
            EXPECT_THAT(refus, IsEmpty());
            EXPECT_THAT(journal.lignes(), IsEmpty());
        } else {
            EXPECT_THAT(refus, ElementsAre(maj::Refus{.version = "0.1.175", .raison = c.raison}));
            EXPECT_THAT(
                journal.lignes(),
                ElementsAre(fmt::format("[maj] 0.1.175 ne demarre pas ({}) : version precedente remise", c.raison)));
        }
    }
}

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
    maj::conclure_l_essai(contexte_, {Demarrage::arrete, 1, {}});
    EXPECT_THAT(maj::lire_les_refus(contexte_.dossier), IsEmpty());
    EXPECT_THAT(journal.lignes(), ElementsAre(HasSubstr("aucune version precedente")));
}

TEST_F(EssaiDuProgramme, TheReadyPointKeepsTheProgramAndTellsTheWatcher)
{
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
    const std::string gros = R"({"refusees":[)" + std::string(70 * 1024, ' ') + "]}";
    for (const std::string& texte :
         {std::string("pas du json"), std::string("[]"), std::string(R"({"refusees":{}})"),
          std::string(R"({"refusees":[{"raison":"x"}]})"), std::string(R"({"refusees":[{"version":"v1"}]})"),
          std::string(R"({"refusees":[{"version":"1.0.0"}],"refusees":[]})"), std::string("\xff\xfe"), gros}) {
        SCOPED_TRACE(texte.substr(0, 40));
        ecrire(texte);
        EXPECT_THAT(maj::lire_les_refus(contexte_.dossier), IsEmpty());
        maj::annoncer_les_refus(contexte_);
        installe_par_ce_processus();
        maj::conclure_l_essai(contexte_, {Demarrage::tue, 6, {}});
        EXPECT_EQ(maj::lire_les_refus(contexte_.dossier).size(), 1U);
    }
    EXPECT_THAT(enregistrements(), IsEmpty());
}

TEST_F(EssaiDuProgramme, ThePageHearsOfARefusalOnceAndTheReleaseIsNeverOfferedAgain)
{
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
        asio::co_spawn(runtime_.contexte(), maj::chercher_une_maj(contexte_, mode),
                       [&fini](const std::exception_ptr&) { fini.set_value(); });
        ASSERT_EQ(fini.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    EXPECT_EQ(reseau_.demandes(adresse_du_document), 2U) << "still checked";
    EXPECT_EQ(reseau_.demandes(adresse_du_fichier), 0U);
    EXPECT_THAT(
        journal.lignes(),
        ElementsAre("[maj] 0.1.175 ecartee, elle n'a pas demarre ici : elle a planté au démarrage (signal 11)"));
}

} // namespace
} // namespace quillmoor

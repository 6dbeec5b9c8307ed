// A program release on trial: kept once it reports ready, undone otherwise,
// and a release undone here is never offered again.
#include "coquille/garde.hpp"
#include "maj/essai_du_programme.hpp"
#include "maj/tache.hpp"
#include "memoire/boucle_sur_un_fil.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/journal_d_erreurs.hpp"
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

namespace fs = std::filesystem;
using plateforme::Demarrage;
using plateforme::IssueDuDemarrage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A release that is always found; what the trial asks of the facility is recorded.
class FaciliteEnEssai final : public plateforme::FaciliteDeMaj {
public:
    std::optional<std::string> obstacle() const override { return std::nullopt; }
    bool programme_a_l_essai() const override { return precedent_garde; }
    Resultat<void> garder_le_programme() override
    {
        ++gardes;
        precedent_garde = false;
        return {};
    }
    Resultat<void> revenir_au_precedent() override
    {
        if (!precedent_garde) {
            return Echec("aucune version precedente");
        }
        ++retours;
        precedent_garde = false;
        return {};
    }
    Resultat<std::unique_ptr<plateforme::Actualiseur>> preparer(std::chrono::milliseconds) override
    {
        return std::unique_ptr<plateforme::Actualiseur>(std::make_unique<Trouve>(*this));
    }

    bool precedent_garde = false;
    int gardes = 0;
    int retours = 0;
    int telechargements = 0;

private:
    class Trouve final : public plateforme::Actualiseur {
    public:
        explicit Trouve(FaciliteEnEssai& f) : f_(f) {}
        Resultat<std::optional<plateforme::MiseAJour>> verifier() override
        {
            return std::optional(plateforme::MiseAJour{.version = "0.1.175", .version_courante = "0.1.174"});
        }
        Resultat<std::string> telecharger(const plateforme::MiseAJour&, const plateforme::ProgresDuTelechargement&,
                                          const std::atomic<bool>*) override
        {
            ++f_.telechargements;
            return Echec("pas ici");
        }
        Resultat<void> installer(const plateforme::MiseAJour&, std::string_view) override { return {}; }

    private:
        FaciliteEnEssai& f_;
    };
};

class EssaiDuProgramme : public ::testing::Test {
protected:
    void installe_par_ce_processus()
    {
        facilite_.precedent_garde = true;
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
    FaciliteEnEssai facilite_;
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
        facilite_.gardes = facilite_.retours = 0;
        installe_par_ce_processus();
        EXPECT_EQ(maj::essai_a_surveiller(contexte_), std::chrono::milliseconds(std::chrono::seconds(60)));
        memoire::JournalDErreurs journal("[maj] ");

        maj::conclure_l_essai(contexte_, c.issue);

        EXPECT_EQ(facilite_.gardes, c.garde ? 1 : 0);
        EXPECT_EQ(facilite_.retours, c.garde ? 0 : 1);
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
    facilite_.precedent_garde = true; // left by an install killed half-way: no version to refuse
    EXPECT_EQ(maj::essai_a_surveiller(contexte_), std::nullopt);
    installe_par_ce_processus();
    facilite_.precedent_garde = false; // installed, but nothing kept to go back to
    EXPECT_EQ(maj::essai_a_surveiller(contexte_), std::nullopt);

    // Nothing to go back to: the program stays, and no refusal is recorded.
    memoire::JournalDErreurs journal("[maj] ");
    maj::conclure_l_essai(contexte_, {Demarrage::arrete, 1, {}});
    EXPECT_THAT(maj::lire_les_refus(contexte_.dossier), IsEmpty());
    EXPECT_THAT(journal.lignes(), ElementsAre(HasSubstr("aucune version precedente")));
}

TEST_F(EssaiDuProgramme, TheReadyPointKeepsTheProgramAndTellsTheWatcher)
{
    facilite_.precedent_garde = true; // even one whose watcher was killed
    maj::programme_pret(contexte_);
    EXPECT_EQ(facilite_.gardes, 1);
    EXPECT_EQ(coquille_.demarrages_signales, 1);
    maj::programme_pret(contexte_); // a later launch: nothing left to keep
    EXPECT_EQ(facilite_.gardes, 1);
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
    EXPECT_EQ(facilite_.telechargements, 0);
    EXPECT_THAT(
        journal.lignes(),
        ElementsAre("[maj] 0.1.175 ecartee, elle n'a pas demarre ici : elle a planté au démarrage (signal 11)"));
}

} // namespace
} // namespace quillmoor

// The diagnostic report through the bridge: every field from a known state of
// the in-memory platform, and its handover.
#include "bureau/bureau.hpp"
#include "commun/diagnostic.hpp"
#include "commun/journal.hpp"
#include "coquille/pont.hpp"
#include "coquille/rapport.hpp"
#include "interface/interface_du_lancement.hpp"
#include "maj/maj_au_lancement.hpp"
#include "memoire/assistance_memoire.hpp"
#include "memoire/bureau_memoire.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/environnement.hpp"
#include "memoire/parties_du_pont.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "memoire/reseau_memoire.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace quillmoor {
namespace {

using namespace quillmoor::coquille;

// Parent folders are made first because an ofstream creates the file but no folder. The stream is
// a temporary, so it is flushed and closed when the statement ends, and the next reader finds the
// whole text. Binary mode keeps "\n" as one byte on Windows.
void ecrire(const std::filesystem::path& chemin, std::string_view texte)
{
    std::filesystem::create_directories(chemin.parent_path());
    std::ofstream(chemin, std::ios::binary) << texte;
}

// Reads every byte with no newline translation. A file that cannot be opened gives an empty
// string, so a missing report shows up as a failed comparison and not as an exception.
std::string lire(const std::filesystem::path& chemin)
{
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

// Fixture that builds a whole Pont over in-memory parts. Member order matters: temporaire comes
// first, so the folder is destroyed last, and bureau, parties, contexte and pont each follow what
// they are built from. The constructor body runs after all of them exist, so configuration, etats
// and contexte are filled in once pont has already been built on contexte.
class Rapport : public ::testing::Test {
protected:
    Rapport()
    {
        // The state set here is 0.3.0 served and confirmed, 0.2.5 still stored but refused, and
        // 0.2.1 refused with no archive left. The report's lists of stored and refused versions
        // therefore differ.
        configuration.version = "0.1.174";
        configuration.identifiant = "fr.brenvik.dashboard";
        configuration.schema_des_liens = "brenvik";
        // APPDATA is the parent of itinerant(), here temporaire/itinerant, so the application's
        // own folder under it is the one the tests write token.dat and programmes-refuses.json
        // into.
        env.fixer("APPDATA", itinerant().parent_path().string());
        const auto dossier = temporaire / "interface";
        ecrire(dossier / "0.3.0.tar.gz", "x");
        ecrire(dossier / "0.2.5.tar.gz", "x");
        ecrire(dossier / "etat.json", R"({"confirmee":"0.3.0","essai":null,"refusees":["0.2.5","0.2.1"]})");
        etats.enregistrer<interface::InterfaceDuLancement>(
            interface::ChoixDeLInterface{.version = "0.3.0", .dossier = dossier, .cle = "cle", .coquille = "0.1.174"});
        etats.enregistrer<maj::MajAuLancement>();
        contexte.assistance = &assistance;
        contexte.journal = journal;
    }

    // The last component has to stay equal to configuration.identifiant. With another name the
    // files planted here would lie outside the application's folder.
    std::filesystem::path itinerant() const { return temporaire / "itinerant" / "fr.brenvik.dashboard"; }

    // Sends one command through the bridge and turns the loop until the answer comes, so a test
    // can treat a deferred command as a plain call. If the loop stops first, the result is the
    // error "aucune reponse". The label names the calling window: "main" by default, "lancement"
    // for the splash.
    Resultat<Json> appeler(std::string commande, Json args = Json::object(), std::string label = "main")
    {
        // Two layers: an empty optional means no answer yet, while a Resultat holding an error is
        // already an answer and ends the wait.
        std::optional<Resultat<Json>> recu;
        int reponses = 0;
        pont.traiter(pont::Appel{std::move(label), std::move(commande), std::move(args)},
                     pont::Reponse([&](Resultat<Json> r) {
                         recu = std::move(r);
                         ++reponses;
                     }));
        // recu is tested first, so a command that answered inside traiter costs no turn of the
        // loop.
        while (!recu && coquille.executer_la_boucle()) {
        }
        // Catches both silence (0) and a double answer (2) given by the time the wait ends.
        EXPECT_EQ(reponses, 1);
        return recu.value_or(Echec("aucune reponse"));
    }

    memoire::DossierTemporaire temporaire;
    memoire::Environnement env;
    Configuration configuration;
    Etats etats;
    memoire::CoquilleMemoire coquille;
    memoire::OuvreurMemoire ouvreur;
    memoire::ReseauMemoire http{memoire::ReponseJouee{}};
    memoire::CoffreMemoire coffre;
    memoire::NotificationsMemoire notifications;
    memoire::DemarrageMemoire demarrage;
    memoire::PlateauMemoire plateau;
    memoire::AssistanceMemoire assistance;
    bureau::LiensProfonds liens{{"brenvik"}};
    // Built on the fixture's own coffre, plateau and liens, so a test that changes one of them
    // changes what the report sees.
    bureau::Bureau bureau{coffre, notifications, demarrage, plateau, liens};
    // The journal lies under "etat", apart from the "itinerant" folder that holds the token file
    // and the refused programs.
    std::shared_ptr<JournalFichier> journal =
        std::make_shared<JournalFichier>(fichier_du_journal(temporaire / "etat" / "fr.brenvik.dashboard"));
    Runtime runtime{1, 1};
    memoire::PartiesDuPont parties{coquille, http, runtime};
    // Takes the fixture's bureau and not parties.bureau, otherwise the secrets and tray state set
    // by the tests would have no effect on the report.
    Contexte contexte{
        configuration,       etats, coquille, ouvreur, http, runtime, parties.fenetrage, parties.discord, bureau,
        parties.mises_a_jour};
    Pont pont{contexte};
};

// Plants one distinct value for each source the report draws on, asks for the report as the main
// page would, then checks each section against what was planted.
TEST_F(Rapport, ChaqueChampVientDeCeQueLaCoquilleSait)
{
    // The key is "default." followed by the configured identifier. The value is distinctive so
    // that the last check can search the whole report for it.
    coffre.secrets["default.fr.brenvik.dashboard"] = "jeton-tres-secret";
    plateau.hote = false;
    // An error here is not an error of the report: it comes back as enregistres false, with this
    // text as the detail.
    assistance.liens = Echec("brenvik: ouvert par autre.desktop");
    {
        // The order of the three lines matters. The maj line is not the last of the journal, so
        // its derniereLigne can only be right if lines are picked by tag. The interface has two
        // lines, and the later one has to win. ouvert ends at the brace, before the report is
        // asked for.
        const JournalDuProcessus ouvert(journal);
        diagnostic("interface", "0.2.5 refusee : la page n'a pas demarre en 30 s, redemarrage");
        diagnostic("maj", "recherche du lancement sans reponse (30 s) : 503");
        diagnostic("interface", "0.3.0 chargee");
    }
    // The entry carries an "annoncee" flag that the report leaves out: the comparison on maj's
    // refusees below expects version and raison alone.
    ecrire(itinerant() / "programmes-refuses.json",
           R"({"refusees":[{"version":"0.1.175","raison":"arret avec le statut 3","annoncee":true}]})");
    {
        // verrou guards derniere_etape and is released at the closing brace, before the report is
        // requested, so the test never waits for an answer while holding it.
        std::scoped_lock v(etats.obtenir<maj::MajAuLancement>().verrou);
        etats.obtenir<maj::MajAuLancement>().derniere_etape =
            maj::EtapeDeMaj{.etape = maj::Etape::echec, .version = "0.1.175", .erreur = "installation : refus"};
    }

    const auto rapport = appeler("support:diagnostic");
    ASSERT_TRUE(rapport) << rapport.error();
    // r is const, so operator[] cannot add a missing key, and asking for one breaks the library's
    // precondition. A comparison with nullptr below therefore expects a key that is present and
    // holds null.
    const Json& r = *rapport;
    EXPECT_EQ(r["programme"],
              (Json{{"version", "0.1.174"}, {"identifiant", "fr.brenvik.dashboard"}, {"systeme", "Memoire 1.0"}}));
    const auto& i = r["interface"];
    EXPECT_EQ(i["servie"], "0.3.0");
    EXPECT_EQ(i["aLEssai"], false);
    EXPECT_EQ(i["telechargement"], true);
    // Braces around plain strings make a JSON array, and arrays compare in order: 0.3.0 has to
    // come before 0.2.5.
    EXPECT_EQ(i["stockees"], (Json{"0.3.0", "0.2.5"}));
    EXPECT_EQ(i["confirmee"], "0.3.0");
    EXPECT_EQ(i["essai"], nullptr);
    // Fatal on purpose: indexing a const array past its end is undefined, so the size has to hold
    // before [0] and [1] are read.
    ASSERT_EQ(i["refusees"].size(), 2U);
    EXPECT_EQ(i["refusees"][0]["version"], "0.2.5");
    // Only the end is compared, which leaves free whatever the journal puts before the tag. The
    // reason is the journal line that tells of the refusal, since etat.json holds nothing but
    // version numbers.
    EXPECT_TRUE(i["refusees"][0]["raison"].get<std::string>().ends_with(
        "[interface] 0.2.5 refusee : la page n'a pas demarre en 30 s, redemarrage"));
    EXPECT_EQ(i["refusees"][1], (Json{{"version", "0.2.1"}, {"raison", nullptr}})) << "aucune raison au journal";
    EXPECT_TRUE(i["derniereLigne"].get<std::string>().ends_with("[interface] 0.3.0 chargee"));
    const auto& m = r["maj"];
    EXPECT_EQ(m["etape"]["etape"], "echec");
    EXPECT_EQ(m["etape"]["erreur"], "installation : refus");
    EXPECT_TRUE(
        m["derniereLigne"].get<std::string>().ends_with("[maj] recherche du lancement sans reponse (30 s) : 503"));
    // Json::array keeps this a list of one object. With bare braces, a single element may be taken
    // as a copy of the object instead of an array around it.
    EXPECT_EQ(m["refusees"], (Json::array({{{"version", "0.1.175"}, {"raison", "arret avec le statut 3"}}})));
    EXPECT_EQ(r["jeton"], (Json{{"nom", "Coffre en memoire"}, {"lieu", "coffre"}, {"erreur", nullptr}}));
    EXPECT_EQ(r["plateau"], (Json{{"hote", false}}));
    EXPECT_EQ(r["liens"],
              (Json{{"schema", "brenvik"}, {"enregistres", false}, {"detail", "brenvik: ouvert par autre.desktop"}}));
    // One entry shows that the platform was asked once, and about the configured scheme.
    EXPECT_EQ(assistance.schemas_demandes, std::vector<std::string>{"brenvik"});
    EXPECT_EQ(r["affichage"],
              (Json{{"serveur", "X11"}, {"moteur", "Moteur en memoire " + coquille.version_du_moteur()}}));
    EXPECT_EQ(r["journal"], (Json{{"fichier", journal->fichier().string()}, {"erreur", nullptr}}));
    // Searches the serialised report as a whole, so the token would be found in any field and not
    // only under "jeton".
    EXPECT_EQ(r.dump().find("jeton-tres-secret"), std::string::npos);
}

// Where the token is: said by place, never by value; a store that cannot be
// read is said with its error, the old file still counted.
TEST_F(Rapport, LeLieuDuJetonSansLeJeton)
{
    // The store is looked at before the file. " j2\n" still counts as a token, but " \n" is blank
    // and gives "aucun". When the store fails, its error is kept in both outcomes: with j3 in the
    // file the place is "fichier" and erreur is "locked"; with no file the place is
    // "indisponible".
    const struct {
        const char* nom;
        std::optional<std::string> dans_le_coffre;
        std::optional<std::string> dans_le_fichier;
        std::optional<std::string> indisponible;
        Json attendu;
    } cas[] = {
        {"au coffre", "j1", std::nullopt, std::nullopt, Json{{"lieu", "coffre"}, {"erreur", nullptr}}},
        {"dans l'ancien fichier", std::nullopt, " j2\n", std::nullopt, Json{{"lieu", "fichier"}, {"erreur", nullptr}}},
        {"nulle part", std::nullopt, std::nullopt, std::nullopt, Json{{"lieu", "aucun"}, {"erreur", nullptr}}},
        {"un fichier vide", std::nullopt, " \n", std::nullopt, Json{{"lieu", "aucun"}, {"erreur", nullptr}}},
        {"coffre verrouille", std::nullopt, std::nullopt, "Cannot unlock collection",
         Json{{"lieu", "indisponible"}, {"erreur", "Cannot unlock collection"}}},
        {"coffre verrouille, ancien fichier", std::nullopt, "j3", "locked",
         Json{{"lieu", "fichier"}, {"erreur", "locked"}}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // All the cases share one fixture, so the secrets, the store's error and token.dat are
        // reset each time. Otherwise j1 from the first case would answer for the next ones.
        coffre.secrets.clear();
        if (c.dans_le_coffre) {
            coffre.secrets["default.fr.brenvik.dashboard"] = *c.dans_le_coffre;
        }
        coffre.indisponible = c.indisponible;
        // Removing a file that is not there returns false without throwing, so the first case
        // needs no special care.
        std::filesystem::remove(itinerant() / "token.dat");
        if (c.dans_le_fichier) {
            ecrire(itinerant() / "token.dat", *c.dans_le_fichier);
        }
        const auto rapport = appeler("support:diagnostic");
        ASSERT_TRUE(rapport) << rapport.error();
        auto jeton = (*rapport)["jeton"];
        // jeton is a copy: dropping the store's name, which the previous test checks, leaves the
        // full report intact for the search below.
        jeton.erase("nom");
        EXPECT_EQ(jeton, c.attendu);
        for (const char* secret : {"j1", "j2", "j3"}) {
            // The opening quote in the needle limits the match to strings that begin with the
            // token, so the same two characters inside a temporary path do not count.
            EXPECT_EQ(rapport->dump().find(fmt::format("\"{}", secret)), std::string::npos);
        }
        // Reading moved nothing: the old file is still where it was.
        EXPECT_EQ(std::filesystem::exists(itinerant() / "token.dat"), c.dans_le_fichier.has_value());
    }
}

// What cannot be known is reported as null, as opposed to false or an empty list, which are real
// answers: with no interface folder nothing is stored and nothing can be downloaded.
TEST_F(Rapport, LesEmbarqueesSansDossierNiPlateformeSontDitesInconnues)
{
    Etats autres;
    autres.enregistrer<interface::InterfaceDuLancement>(interface::ChoixDeLInterface{.coquille = "0.1.174"});
    autres.enregistrer<maj::MajAuLancement>();
    // assistance and journal are left unset on this context, unlike the fixture's. That is why
    // systeme, enregistres and the journal's fichier are expected to be null.
    Contexte nu{configuration,
                autres,
                coquille,
                ouvreur,
                http,
                runtime,
                parties.fenetrage,
                parties.discord,
                parties.bureau,
                parties.mises_a_jour};
    // appeler is tied to the fixture's own pont, so the call and its wait are written out again
    // here, on the same loop.
    Pont pont_nu{nu};
    std::optional<Resultat<Json>> recu;
    pont_nu.traiter(pont::Appel{"main", "support:diagnostic", Json::object()},
                    pont::Reponse([&](Resultat<Json> r) { recu = std::move(r); }));
    while (!recu && coquille.executer_la_boucle()) {
    }
    // The first test is for an answer, the second for its success; both are needed before the
    // double dereference below.
    ASSERT_TRUE(recu && *recu);
    const Json& r = **recu;
    EXPECT_EQ(r["interface"]["servie"], nullptr);
    EXPECT_EQ(r["interface"]["telechargement"], false);
    EXPECT_EQ(r["interface"]["stockees"], Json::array());
    EXPECT_EQ(r["programme"]["systeme"], nullptr);
    EXPECT_EQ(r["liens"]["enregistres"], nullptr);
    EXPECT_EQ(r["journal"]["fichier"], nullptr);
}

// The report handed over is the screen's text and the journal's last 200
// lines, to the clipboard or to the file the user picks.
TEST_F(Rapport, LeRapportSeRemetAvecLesDernieresLignesDuJournal)
{
    for (int i = 0; i < 250; ++i) {
        journal->ecrire(ligne_de_diagnostic("maj", fmt::format("ligne {}", i)));
    }
    const Json args{{"texte", "Quillmoor 0.1.174\nInterface : 0.3.0"}};

    ASSERT_TRUE(appeler("support:copy_report", args));
    ASSERT_EQ(assistance.copies.size(), 1U);
    const auto& copie = assistance.copies[0];
    EXPECT_TRUE(copie.starts_with("Quillmoor 0.1.174\nInterface : 0.3.0\n\n--- journal.log (200 lignes) ---\n"));
    EXPECT_EQ(copie.find("[maj] ligne 49\n"), std::string::npos);
    EXPECT_NE(copie.find("[maj] ligne 50\n"), std::string::npos);
    EXPECT_TRUE(copie.ends_with("[maj] ligne 249\n"));

    assistance.fichier_choisi = temporaire / "rapport.txt";
    const auto ecrit = appeler("support:save_report", args);
    ASSERT_TRUE(ecrit) << ecrit.error();
    EXPECT_EQ(*ecrit, true);
    // The file holds byte for byte what went to the clipboard, since both commands received the
    // same text and the journal has not grown in between.
    EXPECT_EQ(lire(temporaire / "rapport.txt"), copie);
    EXPECT_EQ(assistance.noms_proposes, std::vector<std::string>{"rapport-quillmoor.txt"});

    // The user gives up: nothing is written, and that is no error.
    assistance.fichier_choisi.reset();
    // The file of the first save has to go, or its presence would hide whether the abandoned save
    // wrote anything.
    std::filesystem::remove(temporaire / "rapport.txt");
    // An error would become null here, which is not equal to false. The check therefore passes
    // only for a successful answer that says nothing was saved.
    EXPECT_EQ(appeler("support:save_report", args).value_or(nullptr), false);
    EXPECT_FALSE(std::filesystem::exists(temporaire / "rapport.txt"));

    ASSERT_TRUE(appeler("support:open_journal_folder"));
    EXPECT_EQ(assistance.dossiers_ouverts, std::vector<std::filesystem::path>{journal->fichier().parent_path()});
}

// Only the pages' windows reach the report: the splash's page does not.
TEST_F(Rapport, LeSplashNAtteintPasLeRapport)
{
    // The arguments sent are valid for the commands that need a text, so the refusal comes from
    // the window's label alone. The empty lists afterwards show that no command reached the
    // platform.
    for (const char* commande :
         {"support:diagnostic", "support:copy_report", "support:save_report", "support:open_journal_folder"}) {
        SCOPED_TRACE(commande);
        EXPECT_EQ(appeler(commande, Json{{"texte", "x"}}, "lancement"),
                  Resultat<Json>(Echec(fmt::format("Command {} not allowed by ACL", commande))));
    }
    EXPECT_TRUE(assistance.copies.empty() && assistance.noms_proposes.empty() && assistance.dossiers_ouverts.empty());
    EXPECT_TRUE(assistance.schemas_demandes.empty());
}

TEST_F(Rapport, UnTexteDeTravers)
{
    // A missing text and a text of the wrong type give the same error. The last case is one byte
    // over the limit, the shortest length that has to be refused.
    const struct {
        const char* commande;
        Json args;
        const char* erreur_debut;
    } cas[] = {
        {"support:copy_report", Json::object(), "invalid args `texte`"},
        {"support:copy_report", Json{{"texte", 3}}, "invalid args `texte`"},
        {"support:save_report", Json{{"texte", std::string(taille_maximale_du_texte_du_rapport + 1, 'a')}},
         "rapport trop long"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.commande);
        const auto r = appeler(c.commande, c.args);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(c.erreur_debut)) << r.error();
    }
    // Bad arguments are turned down before the clipboard is touched or a file name is proposed.
    EXPECT_TRUE(assistance.copies.empty());
    EXPECT_TRUE(assistance.noms_proposes.empty());
    // With a valid text, the platform's own refusal reaches the page word for word.
    assistance.refus = "pas de presse-papiers";
    EXPECT_EQ(appeler("support:copy_report", Json{{"texte", "x"}}), Resultat<Json>(Echec("pas de presse-papiers")));
}

} // namespace
} // namespace quillmoor

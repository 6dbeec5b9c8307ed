#include "commun/diagnostic.hpp"
#include "commun/journal.hpp"
#include "commun/systeme.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "memoire/journal_d_erreurs.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace quillmoor {
namespace {

using memoire::DossierTemporaire;
using memoire::JournalDErreurs;

std::vector<std::string> lignes_du_fichier(const std::filesystem::path& chemin)
{
    std::vector<std::string> lignes;
    std::ifstream flux(chemin, std::ios::binary);
    for (std::string ligne; std::getline(flux, ligne);) {
        lignes.push_back(ligne);
    }
    return lignes;
}

// Every diagnostic line reaches the journal dated; the support-only lines reach
// it and nothing else, while standard error keeps exactly its own lines.
TEST(Journal, ChaqueLigneDuDiagnosticArriveDateeAuJournal)
{
    DossierTemporaire dossier;
    const auto fichier = fichier_du_journal(dossier / "fr.brenvik.dashboard");
    std::vector<std::string> sur_l_erreur;
    {
        auto journal = std::make_shared<JournalFichier>(fichier);
        JournalDuProcessus ouvert(journal);
        JournalDErreurs erreurs;
        diagnostic("maj", "a jour au lancement");
        diagnostic_au_journal("liens", "deuxieme lancement sans lien");
        diagnostic("interface", "0.3.0 confirmee");
        sur_l_erreur = erreurs.lignes();
    }
    EXPECT_EQ(sur_l_erreur, (std::vector<std::string>{"[maj] a jour au lancement", "[interface] 0.3.0 confirmee"}));

    const auto lignes = lignes_du_fichier(fichier);
    ASSERT_EQ(lignes.size(), 3U);
    const std::regex date(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (\d+) (.*)$)");
    const std::vector<std::string> attendues{"[maj] a jour au lancement", "[liens] deuxieme lancement sans lien",
                                             "[interface] 0.3.0 confirmee"};
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lignes[i], m, date)) << lignes[i];
        EXPECT_EQ(m[1].str(), std::to_string(systeme::numero_du_processus()));
        EXPECT_EQ(m[2].str(), attendues[i]);
    }

    // Closed: nothing more goes there.
    diagnostic("maj", "apres");
    EXPECT_EQ(lignes_du_fichier(fichier).size(), 3U);
}

// A journal that cannot be written (here its folder is a file) says so once on
// standard error, however many batches fail; once it can again, its first
// line tells how many lines it lost meanwhile.
TEST(Journal, UnJournalQuiNePeutEcrireLeDitUneFoisPuisCompteSesPertes)
{
    DossierTemporaire dossier;
    const auto bouchon = dossier / "fr.brenvik.dashboard";
    std::ofstream(bouchon) << "un fichier a la place du dossier";
    const auto fichier = fichier_du_journal(bouchon);
    JournalFichier journal(fichier);
    std::vector<std::string> sur_l_erreur;
    {
        JournalDErreurs erreurs;
        for (int i = 0; i < 3; ++i) {
            journal.ecrire(ligne_de_diagnostic("maj", fmt::format("perdue {}", i)));
            journal.vider(); // one batch each
        }
        sur_l_erreur = erreurs.lignes();
    }
    ASSERT_EQ(sur_l_erreur.size(), 1U);
    EXPECT_TRUE(sur_l_erreur[0].starts_with("[journal] journal non ecrit : mkdir : ")) << sur_l_erreur[0];
    EXPECT_TRUE(journal.erreur().has_value());

    std::filesystem::remove(bouchon);
    journal.ecrire(ligne_de_diagnostic("maj", "de retour"));
    journal.vider();
    EXPECT_FALSE(journal.erreur().has_value());
    const auto lignes = lignes_du_fichier(fichier);
    ASSERT_EQ(lignes.size(), 2U);
    EXPECT_TRUE(lignes[0].ends_with(" [journal] 3 lignes perdues")) << lignes[0];
    EXPECT_TRUE(lignes[1].ends_with(" [maj] de retour")) << lignes[1];
}

TEST(Journal, LaDateEstCelleDeLEcritureEnUtc)
{
    using namespace std::chrono;
    const auto quand = sys_days{year{2027} / January / 5} + hours{1} + minutes{48} + seconds{44} + milliseconds{7};
    EXPECT_EQ(ligne_du_journal(quand, 42, "[maj] x\n"), "2027-01-05T01:48:44.007Z 42 [maj] x\n");
}

// What could let someone sign in as the user never reaches the file.
TEST(Journal, CeQuiPeutServirASeConnecterEstMasque)
{
    const struct {
        std::string_view texte;
        std::string_view attendu;
    } cas[] = {
        {"[coquille] navigation refusee (main) : https://brenvik.fr/auth?code=abc.def&state=x1",
         "[coquille] navigation refusee (main) : https://brenvik.fr/auth?\xE2\x80\xA6"},
        {"lien brenvik://auth/callback#token=eyJ transmis", "lien brenvik://auth/callback#\xE2\x80\xA6 transmis"},
        {"Authorization: Bearer eyJhbGciOi.x.y refusee", "Authorization: Bearer \xE2\x80\xA6 refusee"},
        {"code=1234, state=zz; code_verifier=Vv-_9 fin",
         "code=\xE2\x80\xA6, state=\xE2\x80\xA6; code_verifier=\xE2\x80\xA6 fin"},
        {"refresh_token: abc et Token=def", "refresh_token: \xE2\x80\xA6 et Token=\xE2\x80\xA6"},
        // Words that only contain a name, and texts without a value, stay.
        {"barcode=12 encode=3 code postal", "barcode=12 encode=3 code postal"},
        {"[maj] 0.2.0 trouvee, telechargement", "[maj] 0.2.0 trouvee, telechargement"},
        {"https://brenvik.fr/updates/latest.json : 503", "https://brenvik.fr/updates/latest.json : 503"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        EXPECT_EQ(sans_secret(c.texte), c.attendu);
    }
}

// The file never grows past its limit: it becomes the previous file, which
// replaces the one before, and the last lines read across both.
TEST(Journal, LeFichierTourneASaLimite)
{
    DossierTemporaire dossier;
    const auto fichier = fichier_du_journal(dossier.chemin());
    constexpr std::uintmax_t limite = 16 * 1024;
    constexpr int nombre = 2000;
    {
        JournalFichier journal(fichier, limite);
        for (int i = 0; i < nombre; ++i) {
            journal.ecrire(ligne_de_diagnostic("maj", fmt::format("ligne {:05}", i)));
        }
    }
    ASSERT_TRUE(std::filesystem::exists(fichier_precedent_du_journal(fichier)));
    EXPECT_LE(std::filesystem::file_size(fichier), limite);
    EXPECT_LE(std::filesystem::file_size(fichier_precedent_du_journal(fichier)), limite);
    EXPECT_FALSE(std::filesystem::exists(dossier / "journal.log.2"));

    auto lignes = lignes_du_fichier(fichier_precedent_du_journal(fichier));
    const auto courantes = lignes_du_fichier(fichier);
    const auto dans_le_precedent = lignes.size();
    lignes.insert(lignes.end(), courantes.begin(), courantes.end());
    ASSERT_GT(lignes.size(), 200U);
    // The lines kept are the last ones, none missing.
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        EXPECT_TRUE(lignes[i].ends_with(fmt::format("ligne {:05}", nombre - lignes.size() + i))) << lignes[i];
    }

    const auto dernieres = dernieres_lignes_du_journal(fichier, 200);
    ASSERT_EQ(dernieres.size(), 200U);
    EXPECT_EQ(dernieres.back(), lignes.back());
    EXPECT_EQ(dernieres.front(), lignes[lignes.size() - 200]);
    // Fewer lines than asked: all of both files; no file at all: none.
    EXPECT_EQ(dernieres_lignes_du_journal(fichier, 100000).size(), lignes.size());
    EXPECT_GT(dans_le_precedent, 0U);
    EXPECT_TRUE(dernieres_lignes_du_journal(dossier / "absent.log", 200).empty());
}

// A journal someone else wrote over: read within bounds, valid text out.
TEST(Journal, UnJournalDeTraversSeLitBorne)
{
    DossierTemporaire dossier;
    const auto fichier = fichier_du_journal(dossier.chemin());
    {
        std::ofstream flux(fichier, std::ios::binary);
        flux << std::string(3 * 1024 * 1024, 'x') << '\n' << "\xFF\xFEnon\xC3" << '\n' << "fin";
    }
    {
        std::ofstream flux(fichier_precedent_du_journal(fichier), std::ios::binary);
        flux << std::string(5000, 'y');
    }
    const auto lignes = dernieres_lignes_du_journal(fichier, 200);
    // The 3 MiB line starts before the last MiB the reading takes: it is dropped as cut.
    ASSERT_EQ(lignes.size(), 3U);
    EXPECT_EQ(lignes[0], std::string(4096, 'y'));
    EXPECT_EQ(lignes[1], "\xEF\xBF\xBD\xEF\xBF\xBDnon\xEF\xBF\xBD");
    EXPECT_EQ(lignes[2], "fin");
}

// Writers of one file at once (an update's old and new program, each with its
// own handle on the file): every batch goes in whole, the file stays within
// its limit, and rotation by one never drops or splits another's lines.
TEST(Journal, PlusieursEcrivainsALaFoisNePerdentRien)
{
    DossierTemporaire dossier;
    const auto fichier = fichier_du_journal(dossier.chemin());
    constexpr std::uintmax_t limite = 2048;
    constexpr int nombre = 2000;
    std::atomic<int> refus{0};
    std::atomic<bool> trop_gros{false};
    const auto ecrire = [&](std::string qui) {
        for (int i = 0; i < nombre; ++i) {
            if (!ajouter_au_journal(fichier, fmt::format("[{}] ligne {:05}\n", qui, i), limite)) {
                ++refus;
            }
            std::error_code e;
            if (std::filesystem::file_size(fichier, e) > limite && !e) {
                trop_gros = true;
            }
        }
    };
    const std::vector<std::string> noms{"ancien", "nouveau", "troisieme", "quatrieme"};
    std::vector<std::thread> fils;
    for (const auto& nom : noms) {
        fils.emplace_back(ecrire, nom);
    }
    for (auto& f : fils) {
        f.join();
    }
    EXPECT_EQ(refus.load(), 0);
    EXPECT_FALSE(trop_gros.load());

    auto lignes = lignes_du_fichier(fichier_precedent_du_journal(fichier));
    const auto courantes = lignes_du_fichier(fichier);
    lignes.insert(lignes.end(), courantes.begin(), courantes.end());
    const std::regex forme(R"(^\[([a-z]+)\] ligne (\d{5})$)");
    std::map<std::string, std::vector<int>> par_ecrivain;
    for (const auto& ligne : lignes) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(ligne, m, forme)) << ligne;
        par_ecrivain[m[1].str()].push_back(std::stoi(m[2].str()));
    }
    // What each kept is its last lines, in order, with no hole.
    for (const auto& [qui, numeros] : par_ecrivain) {
        SCOPED_TRACE(qui);
        ASSERT_FALSE(numeros.empty());
        EXPECT_EQ(numeros.back(), nombre - 1);
        for (std::size_t i = 1; i < numeros.size(); ++i) {
            ASSERT_EQ(numeros[i], numeros[i - 1] + 1);
        }
    }
}

} // namespace
} // namespace quillmoor

// The executable replacement against the system's own files (wine's under CI):
// a real program replacing its own file while it runs, stopped after each step.
#include "memoire/dossier_temporaire.hpp"
#include "plateforme/windows/remplacement.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using memoire::DossierTemporaire;
using plateforme::systeme::chemin_du_precedent;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

void ecrire(const fs::path& chemin, const std::string& octets)
{
    std::ofstream(chemin, std::ios::binary) << octets;
}

// The whole file, or nothing when it is missing.
std::optional<std::string> lire(const fs::path& chemin)
{
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) {
        return std::nullopt;
    }
    return std::string{std::istreambuf_iterator<char>(flux), {}};
}

std::set<std::string> noms(const fs::path& dossier)
{
    std::set<std::string> n;
    for (const auto& entree : fs::directory_iterator(dossier)) {
        n.insert(entree.path().filename().string());
    }
    return n;
}

// Runs `programme` with `arguments` and returns its exit status.
DWORD executer(const fs::path& programme, const std::wstring& arguments)
{
    std::wstring ligne = L"\"" + programme.wstring() + L"\" " + arguments;
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof(demarrage);
    PROCESS_INFORMATION processus{};
    if (::CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &demarrage,
                         &processus) == 0) {
        ADD_FAILURE() << "CreateProcessW: " << ::GetLastError();
        return 1000;
    }
    ::CloseHandle(processus.hThread);
    // A safety net only: the program ends on its own within a second.
    if (::WaitForSingleObject(processus.hProcess, 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(processus.hProcess, 1001);
        ::WaitForSingleObject(processus.hProcess, INFINITE);
    }
    DWORD statut = 1002;
    ::GetExitCodeProcess(processus.hProcess, &statut);
    ::CloseHandle(processus.hProcess);
    return statut;
}

// A copy of the replacing program in a folder of its own, and the new program's bytes.
struct Installation {
    DossierTemporaire dossier;
    DossierTemporaire publie;
    fs::path programme = dossier / "quillmoor.exe";
    fs::path nouveau = publie / "quillmoor.exe";
    std::string ancien_octets;
    std::string nouveaux_octets = "nouveau programme " + std::string(1 << 20, '#');

    Installation()
    {
        const std::string source = QUILLMOOR_REMPLACANT;
        fs::copy_file(fs::path(std::wstring(source.begin(), source.end())), programme);
        ancien_octets = lire(programme).value_or("");
        ecrire(nouveau, nouveaux_octets);
    }
    // Which program a file holds, whole: "ancien", "nouveau", "absent" or "autre".
    std::string programme_dans(const fs::path& fichier) const
    {
        const auto octets = lire(fichier);
        if (!octets) {
            return "absent";
        }
        return *octets == ancien_octets ? "ancien" : *octets == nouveaux_octets ? "nouveau" : "autre";
    }
    DWORD lancer(const std::wstring& commande, const std::wstring& etape = L"") const
    {
        return executer(programme, commande + L" \"" + nouveau.wstring() + L"\" " + etape);
    }
};

// An update keeps the previous program until the new one has proved itself,
// while the process that installed it still runs from that previous file.
TEST(RemplacementWindows, UnProgrammeEnMarcheSeRemplaceGardeOuRevient)
{
    {
        SCOPED_TRACE("garder");
        Installation installation;
        EXPECT_EQ(installation.lancer(L"garder"), 0U);
        EXPECT_EQ(installation.programme_dans(installation.programme), "nouveau");
        EXPECT_EQ(installation.programme_dans(chemin_du_precedent(installation.programme)), "absent");
        // The next start removes whatever the running program could not.
        plateforme::systeme::nettoyer_les_restes(installation.programme);
        EXPECT_THAT(noms(installation.dossier.chemin()), ElementsAre("quillmoor.exe"));
    }
    {
        SCOPED_TRACE("revenir");
        Installation installation;
        EXPECT_EQ(installation.lancer(L"revenir"), 0U);
        EXPECT_EQ(installation.programme_dans(installation.programme), "ancien");
        plateforme::systeme::nettoyer_les_restes(installation.programme);
        EXPECT_THAT(noms(installation.dossier.chemin()), ElementsAre("quillmoor.exe"));
    }
}

// The running program ended right after each step: the next start finds a
// whole program at its name, the old one until the rename and the new one after.
TEST(RemplacementWindows, UnArretApresChaqueEtapeLaisseUnProgrammeEntier)
{
    struct Cas {
        const wchar_t* etape;
        bool nouveau;         // which program has the name once the next start has cleaned
        std::size_t fichiers; // in the folder right after the stop
    };
    for (const Cas& c : {Cas{L"cree", false, 2}, Cas{L"ecrit", false, 2}, Cas{L"synchronise", false, 2},
                         Cas{L"mis_de_cote", false, 2}, Cas{L"renomme", true, 2}, Cas{L"fin", true, 2}}) {
        SCOPED_TRACE(fs::path(c.etape).string());
        Installation installation;
        EXPECT_EQ(installation.lancer(L"remplacer", c.etape), std::wstring_view(c.etape) == L"fin" ? 0U : 9U);
        EXPECT_EQ(noms(installation.dossier.chemin()).size(), c.fichiers);

        plateforme::systeme::nettoyer_les_restes(installation.programme);
        const std::string attendu = c.nouveau ? "nouveau" : "ancien";
        EXPECT_EQ(installation.programme_dans(installation.programme), attendu);
        if (c.nouveau) {
            EXPECT_EQ(installation.programme_dans(chemin_du_precedent(installation.programme)), "ancien");
            EXPECT_THAT(noms(installation.dossier.chemin()),
                        UnorderedElementsAre("quillmoor.exe", ".quillmoor.exe.precedent"));
        } else {
            EXPECT_THAT(noms(installation.dossier.chemin()), ElementsAre("quillmoor.exe"));
        }
        // The next install goes through, and the previous one comes back whole.
        ASSERT_TRUE(plateforme::systeme::remplacer_en_place(installation.programme, "suivant", nullptr, true));
        EXPECT_EQ(lire(installation.programme), "suivant");
        ASSERT_TRUE(plateforme::systeme::remettre_le_precedent(installation.programme));
        EXPECT_EQ(installation.programme_dans(installation.programme), attendu);
        EXPECT_THAT(noms(installation.dossier.chemin()), ElementsAre("quillmoor.exe"));
    }
}

TEST(InstallateurWindows, LePrecedentResteJusquAEtreGardeOuRemis)
{
    DossierTemporaire dossier;
    const fs::path cible = dossier / "quillmoor.exe";
    ecrire(cible, "ancien");
    const auto installateur = plateforme::systeme::creer_installateur_en_place(cible);
    EXPECT_EQ(installateur->plateforme(), "windows-x86_64");
    EXPECT_EQ(installateur->obstacle(), std::nullopt);
    EXPECT_FALSE(installateur->programme_a_l_essai());
    EXPECT_EQ(installateur->revenir_au_precedent(), Resultat<void>(Echec("aucune version precedente")));

    ASSERT_TRUE(installateur->remplacer("nouveau"));
    EXPECT_EQ(lire(cible), "nouveau");
    EXPECT_TRUE(installateur->programme_a_l_essai());
    ASSERT_TRUE(installateur->revenir_au_precedent());
    EXPECT_EQ(lire(cible), "ancien");
    EXPECT_FALSE(installateur->programme_a_l_essai());

    ASSERT_TRUE(installateur->remplacer("nouveau"));
    ASSERT_TRUE(installateur->garder_le_programme());
    EXPECT_FALSE(installateur->programme_a_l_essai());
    EXPECT_EQ(lire(cible), "nouveau");
    EXPECT_THAT(noms(dossier.chemin()), ElementsAre("quillmoor.exe"));
    EXPECT_TRUE(installateur->garder_le_programme()) << "nothing left to remove is no failure";

    // Without keeping it, the previous program goes at once.
    ASSERT_TRUE(plateforme::systeme::remplacer_en_place(cible, "troisieme"));
    EXPECT_EQ(lire(cible), "troisieme");
    EXPECT_THAT(noms(dossier.chemin()), ElementsAre("quillmoor.exe"));
}

TEST(InstallateurWindows, LaSondeNommeCeQuiEmpeche)
{
    using plateforme::Empechement;
    DossierTemporaire dossier;
    const fs::path libre = dossier / "quillmoor.exe";
    ecrire(libre, "programme");
    EXPECT_EQ(plateforme::systeme::obstacle_au_remplacement(libre), std::nullopt);
    EXPECT_THAT(noms(dossier.chemin()), ElementsAre("quillmoor.exe")) << "the probe leaves nothing behind";

    EXPECT_EQ(plateforme::systeme::obstacle_au_remplacement(""),
              plateforme::Obstacle{.empechement = Empechement::programme_introuvable});
    const auto absent = plateforme::systeme::obstacle_au_remplacement(dossier / "absent" / "quillmoor.exe");
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->empechement, Empechement::dossier_non_inscriptible);
    EXPECT_EQ(absent->chemin, (dossier / "absent").string());
    EXPECT_FALSE(absent->raison.empty());

    // A replacement into a folder that is gone changes nothing and says so.
    const auto r = plateforme::systeme::remplacer_en_place(dossier / "absent" / "quillmoor.exe", "nouveau");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), testing::StartsWith("dossier de l'executable non inscriptible : "));
}

} // namespace
} // namespace quillmoor

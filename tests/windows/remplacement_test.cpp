// The executable replacement against the system's own files (wine's under CI):
// what only Windows does, a real program forgetting or putting back the file
// it still runs from. Stops after each step are the installer's contract.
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

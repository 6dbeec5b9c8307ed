// The per-user installer under wine, as a user runs it: installed silently,
// upgraded in passive mode over the running program (which ends and starts
// again), removed leaving nothing of it in the registry or its folder. The
// installers carry the stand-in program of tests/windows/figurant.
#include "maj/essai_du_programme.hpp"
#include "maj/publication.hpp"
#include "plateforme/windows/poignee.hpp"

#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which they need.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using plateforme::systeme::poignee;
using plateforme::systeme::Poignee;

constexpr const wchar_t* cle_du_schema = LR"(Software\Classes\brenvik)";
constexpr const wchar_t* cle_de_desinstallation = LR"(Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmoor)";
constexpr const wchar_t* cle_du_demarrage = LR"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const wchar_t* cle_du_demarrage_approuve =
    LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr DWORD une_minute = 60'000;

fs::path dossier_connu(REFKNOWNFOLDERID dossier)
{
    PWSTR chemin = nullptr;
    if (::SHGetKnownFolderPath(dossier, 0, nullptr, &chemin) != S_OK) {
        ::CoTaskMemFree(chemin);
        return {};
    }
    fs::path p(chemin);
    ::CoTaskMemFree(chemin);
    return p;
}

fs::path dossier_d_installation()
{
    return dossier_connu(FOLDERID_LocalAppData) / L"Programs" / L"Quillmoor";
}

fs::path raccourci()
{
    return dossier_connu(FOLDERID_Programs) / L"Quillmoor.lnk";
}

std::optional<std::wstring> valeur(const wchar_t* cle, const wchar_t* nom)
{
    wchar_t texte[1024];
    DWORD taille = sizeof(texte);
    if (::RegGetValueW(HKEY_CURRENT_USER, cle, nom, RRF_RT_REG_SZ, nullptr, texte, &taille) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(texte);
}

bool cle_presente(const wchar_t* cle)
{
    HKEY h = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, cle, 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(h);
    return true;
}

bool valeur_presente(const wchar_t* cle, const wchar_t* nom)
{
    return ::RegGetValueW(HKEY_CURRENT_USER, cle, nom, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The instance of the program holds this mutex for as long as it runs.
bool programme_en_cours()
{
    const Poignee m = poignee(::OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\fr.brenvik.dashboard"));
    return static_cast<bool>(m);
}

// Runs `ligne` and waits for it to end, and with `et_ce_qu_il_lance` for every
// process it starts too (they share a job): the uninstaller copies itself
// elsewhere and runs from there. The first process's exit status, or nothing
// when it could not run or outlived its minute.
std::optional<DWORD> executer_jusqu_au_bout(std::wstring ligne, bool et_ce_qu_il_lance = false)
{
    const Poignee travail = poignee(::CreateJobObjectW(nullptr, nullptr));
    const Poignee port = poignee(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!travail || !port) {
        return std::nullopt;
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{.CompletionKey = travail.get(), .CompletionPort = port.get()};
    if (::SetInformationJobObject(travail.get(), JobObjectAssociateCompletionPortInformation, &association,
                                  sizeof(association)) == 0) {
        return std::nullopt;
    }
    STARTUPINFOW demarrage{.cb = sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION processus{};
    if (::CreateProcessW(nullptr, ligne.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &demarrage,
                         &processus) == 0) {
        return std::nullopt;
    }
    const Poignee p = poignee(processus.hProcess);
    const Poignee fil = poignee(processus.hThread);
    if (et_ce_qu_il_lance && ::AssignProcessToJobObject(travail.get(), p.get()) == 0) {
        ::TerminateProcess(p.get(), 1);
        return std::nullopt;
    }
    ::ResumeThread(fil.get());
    if (::WaitForSingleObject(p.get(), une_minute) != WAIT_OBJECT_0) {
        ::TerminateProcess(p.get(), 1);
        return std::nullopt;
    }
    while (et_ce_qu_il_lance) {
        DWORD message = 0;
        ULONG_PTR cle = 0;
        LPOVERLAPPED detail = nullptr;
        if (::GetQueuedCompletionStatus(port.get(), &message, &cle, &detail, une_minute) == 0) {
            ::TerminateJobObject(travail.get(), 1);
            return std::nullopt;
        }
        if (cle == reinterpret_cast<ULONG_PTR>(travail.get()) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
            break;
        }
    }
    DWORD statut = 0;
    ::GetExitCodeProcess(p.get(), &statut);
    return statut;
}

std::wstring entre_guillemets(const fs::path& chemin)
{
    return L"\"" + chemin.wstring() + L"\"";
}

// The path of the program's target, as the shortcut holds it.
std::optional<fs::path> cible_du_raccourci(const fs::path& lien)
{
    IShellLinkW* l = nullptr;
    if (::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           reinterpret_cast<void**>(&l)) != S_OK) {
        return std::nullopt;
    }
    std::optional<fs::path> cible;
    IPersistFile* fichier = nullptr;
    if (l->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&fichier)) == S_OK) {
        wchar_t chemin[MAX_PATH] = {};
        if (fichier->Load(lien.c_str(), STGM_READ) == S_OK &&
            l->GetPath(chemin, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK) {
            cible = fs::path(chemin);
        }
        fichier->Release();
    }
    l->Release();
    return cible;
}

// The running program, found by its file's name as the installer finds it.
Poignee processus_du_programme()
{
    const Poignee instantane = poignee(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entree{.dwSize = sizeof(PROCESSENTRY32W)};
    for (BOOL encore = ::Process32FirstW(instantane.get(), &entree); encore != 0;
         encore = ::Process32NextW(instantane.get(), &entree)) {
        if (::lstrcmpiW(entree.szExeFile, L"quillmoor.exe") == 0) {
            return poignee(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entree.th32ProcessID));
        }
    }
    return {};
}

std::optional<DWORD> fin_du_processus(HANDLE processus)
{
    DWORD statut = 0;
    if (::WaitForSingleObject(processus, une_minute) != WAIT_OBJECT_0 ||
        ::GetExitCodeProcess(processus, &statut) == 0) {
        return std::nullopt;
    }
    return statut;
}

std::string contenu(const fs::path& chemin)
{
    std::ifstream fichier(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
}

fs::path dossier_des_donnees()
{
    return dossier_connu(FOLDERID_RoamingAppData) / L"fr.brenvik.dashboard";
}

bool meme_fichier(const fs::path& a, const fs::path& b)
{
    std::error_code e;
    return fs::equivalent(a, b, e);
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // Whatever an earlier, interrupted run of these tests left.
        ::SetEvent(fin.get());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, cle_du_schema);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, cle_de_desinstallation);
        std::error_code e;
        fs::remove_all(dossier_d_installation(), e);
        fs::remove(raccourci(), e);
        fs::remove(dossier_des_donnees() / L"programmes-refuses.json", e);
        ::ResetEvent(fin.get());
    }
    void TearDown() override
    {
        ::SetEvent(fin.get());
        ::CoUninitialize();
    }

    const Poignee demarre = poignee(::CreateEventW(nullptr, FALSE, FALSE, L"Local\\quillmoor-figurant-demarre"));
    const Poignee fin = poignee(::CreateEventW(nullptr, TRUE, FALSE, L"Local\\quillmoor-figurant-fin"));
};

TEST_F(Installation, SilencieusePuisPassiveSurLeProgrammeEnCoursPuisRetiree)
{
    const fs::path dossier = dossier_d_installation();
    const fs::path programme = dossier / L"quillmoor.exe";
    const fs::path precedent = dossier / L".quillmoor.exe.precedent";

    // Silently, with no program running: in place, nothing started.
    ASSERT_EQ(executer_jusqu_au_bout(entre_guillemets(QUILLMOOR_INSTALLATEUR_ANCIEN) + L" /S"), DWORD{0});
    EXPECT_TRUE(fs::is_regular_file(programme));
    EXPECT_TRUE(fs::is_regular_file(dossier / L"desinstaller.exe"));
    EXPECT_FALSE(fs::exists(dossier / L"WebView2Loader.dll")); // that build had none
    EXPECT_FALSE(programme_en_cours());
    EXPECT_EQ(valeur(cle_du_schema, L""), L"URL:brenvik");
    EXPECT_EQ(valeur(cle_du_schema, L"URL Protocol"), L"");
    EXPECT_EQ(valeur((std::wstring(cle_du_schema) + LR"(\shell\open\command)").c_str(), L""),
              entre_guillemets(programme) + L" \"%1\"");
    EXPECT_EQ(valeur(cle_de_desinstallation, L"DisplayName"), L"Quillmoor");
    EXPECT_EQ(valeur(cle_de_desinstallation, L"DisplayVersion"), L"0.1.0");
    EXPECT_EQ(valeur(cle_de_desinstallation, L"UninstallString"), entre_guillemets(dossier / L"desinstaller.exe"));
    EXPECT_FALSE(valeur_presente(cle_du_demarrage, L"Quillmoor")); // the program's own setting
    const auto cible = cible_du_raccourci(raccourci());
    ASSERT_TRUE(cible.has_value());
    EXPECT_TRUE(meme_fichier(*cible, programme));
    // Its user model ID only a Windows PC can read back: wine's shell links keep
    // no property store.

    // The installed program updates itself: it starts the new release's
    // installer in passive mode and ends with status 0; the installer then
    // starts the new version.
    ::SetEnvironmentVariableW(L"QUILLMOOR_FIGURANT_MAJ", QUILLMOOR_INSTALLATEUR_NOUVEAU);
    STARTUPINFOW si{.cb = sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION pi{};
    std::wstring ligne = entre_guillemets(programme);
    ASSERT_NE(::CreateProcessW(nullptr, ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi), 0);
    ::SetEnvironmentVariableW(L"QUILLMOOR_FIGURANT_MAJ", nullptr);
    const Poignee ancien = poignee(pi.hProcess);
    ::CloseHandle(pi.hThread);
    EXPECT_EQ(fin_du_processus(ancien.get()), DWORD{0});
    ASSERT_EQ(::WaitForSingleObject(demarre.get(), une_minute), WAIT_OBJECT_0); // the old one, before it updated
    ASSERT_EQ(::WaitForSingleObject(demarre.get(), une_minute), WAIT_OBJECT_0); // the new one
    EXPECT_EQ(valeur(cle_de_desinstallation, L"DisplayVersion"), L"" QUILLMOOR_VERSION_NOUVELLE);
    EXPECT_FALSE(fs::exists(precedent)); // it reported ready: kept for good
    EXPECT_EQ(contenu(dossier / L"WebView2Loader.dll"), "chargeur d'essai");
    EXPECT_FALSE(fs::exists(dossier / L".WebView2Loader.dll.precedent"));

    // An installer run by the user in passive mode over the running program
    // ends it, and starts it again once done.
    const Poignee en_cours = processus_du_programme();
    ASSERT_TRUE(en_cours);
    ASSERT_EQ(executer_jusqu_au_bout(entre_guillemets(QUILLMOOR_INSTALLATEUR_NOUVEAU) + L" /P"), DWORD{0});
    EXPECT_TRUE(fin_du_processus(en_cours.get()).has_value()); // ended before its file was replaced
    ASSERT_EQ(::WaitForSingleObject(demarre.get(), une_minute), WAIT_OBJECT_0);
    EXPECT_TRUE(programme_en_cours());
    EXPECT_FALSE(fs::exists(precedent));

    // A release that cannot start: the installer puts the previous program
    // back and starts it, and records the release as refused, in the file and
    // the words the program reads at its next start.
    const Poignee avant_l_echec = processus_du_programme();
    ASSERT_TRUE(avant_l_echec);
    ASSERT_EQ(executer_jusqu_au_bout(entre_guillemets(QUILLMOOR_INSTALLATEUR_CASSE) + L" /P"), DWORD{3});
    EXPECT_TRUE(fin_du_processus(avant_l_echec.get()).has_value());
    ASSERT_EQ(::WaitForSingleObject(demarre.get(), une_minute), WAIT_OBJECT_0);
    EXPECT_EQ(contenu(programme), contenu(fs::path(QUILLMOOR_FIGURANT)));
    EXPECT_EQ(contenu(dossier / L"WebView2Loader.dll"), "chargeur d'essai"); // with its own loader
    EXPECT_FALSE(fs::exists(precedent));
    EXPECT_EQ(valeur(cle_de_desinstallation, L"DisplayVersion"), L"" QUILLMOOR_VERSION_NOUVELLE);
    const auto refus = maj::lire_les_refus([] { return std::optional(dossier_des_donnees()); });
    EXPECT_EQ(refus, (std::vector<maj::Refus>{{.version = "9.9.9",
                                               .raison = "elle s'est arr\xC3\xAAt\xC3\xA9"
                                                         "e au d\xC3\xA9marrage (code 7)",
                                               .annoncee = false}}));

    // The program switched on starting with Windows meanwhile; still running, it
    // is removed with everything else.
    HKEY demarrage = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, cle_du_demarrage, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &demarrage,
                                nullptr),
              ERROR_SUCCESS);
    const std::wstring commande = entre_guillemets(programme);
    ::RegSetValueExW(demarrage, L"Quillmoor", 0, REG_SZ, reinterpret_cast<const BYTE*>(commande.c_str()),
                     static_cast<DWORD>((commande.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(demarrage);
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, cle_du_demarrage_approuve, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                &demarrage, nullptr),
              ERROR_SUCCESS);
    const BYTE approuve[12] = {2};
    ::RegSetValueExW(demarrage, L"Quillmoor", 0, REG_BINARY, approuve, sizeof(approuve));
    ::RegCloseKey(demarrage);

    const Poignee lance_par_l_installateur = processus_du_programme();
    ASSERT_TRUE(lance_par_l_installateur);
    ASSERT_EQ(executer_jusqu_au_bout(entre_guillemets(dossier / L"desinstaller.exe") + L" /S", true), DWORD{0});
    EXPECT_TRUE(fin_du_processus(lance_par_l_installateur.get()).has_value());
    EXPECT_FALSE(programme_en_cours());
    EXPECT_FALSE(fs::exists(dossier));
    EXPECT_FALSE(fs::exists(raccourci()));
    EXPECT_FALSE(cle_presente(cle_du_schema));
    EXPECT_FALSE(cle_presente(cle_de_desinstallation));
    EXPECT_FALSE(valeur_presente(cle_du_demarrage, L"Quillmoor"));
    EXPECT_FALSE(valeur_presente(cle_du_demarrage_approuve, L"Quillmoor"));
}

// What CI builds is what the Windows program's updater accepts: a 64-bit
// x86-64 program, not a library.
TEST(Installateur, EstUnProgrammeWindows64Bits)
{
    std::ifstream fichier(fs::path(QUILLMOOR_INSTALLATEUR_NOUVEAU), std::ios::binary);
    const std::string octets{std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(octets.empty());
    const auto r = maj::verifier_le_format_du_programme(octets, "windows-x86_64");
    EXPECT_TRUE(r.has_value()) << r.error();
}

} // namespace
} // namespace quillmoor

// The program itself, started as a user starts it, on a computer without the
// web engine (wine has none): it says in French what to install, in a message
// of its own, and ends cleanly once the user has read it.
#include "plateforme/windows/poignee.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace quillmoor {
namespace {

using plateforme::systeme::Poignee;
using plateforme::systeme::poignee;

struct Fenetres {
    DWORD processus;
    HWND trouvee = nullptr;
};

// The program's message box: a dialog of that process.
HWND boite_du_processus(DWORD processus)
{
    Fenetres f{processus};
    ::EnumWindows(
        [](HWND hwnd, LPARAM donnees) -> BOOL {
            auto* cherche = reinterpret_cast<Fenetres*>(donnees);
            DWORD proprietaire = 0;
            ::GetWindowThreadProcessId(hwnd, &proprietaire);
            wchar_t classe[16] = {};
            ::GetClassNameW(hwnd, classe, 16);
            if (proprietaire == cherche->processus && std::wstring(classe) == L"#32770") {
                cherche->trouvee = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.trouvee;
}

struct Issue {
    std::wstring titre;
    std::wstring texte;
    std::string erreurs; // the program's standard error
    DWORD statut = 0;
};

// Starts `programme`, waits for its message, reads it and answers OK.
Issue lancer_jusqu_au_message(const std::filesystem::path& programme)
{
    Issue issue;
    SECURITY_ATTRIBUTES heritable{sizeof(heritable), nullptr, TRUE};
    HANDLE lecture = nullptr;
    HANDLE ecriture = nullptr;
    EXPECT_TRUE(::CreatePipe(&lecture, &ecriture, &heritable, 0));
    const Poignee lecteur = poignee(lecture);
    Poignee ecrivain = poignee(ecriture);
    ::SetHandleInformation(lecture, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof(demarrage);
    demarrage.dwFlags = STARTF_USESTDHANDLES;
    demarrage.hStdError = ecriture;
    demarrage.hStdOutput = ecriture;
    std::wstring ligne = L"\"" + programme.wstring() + L"\"";
    PROCESS_INFORMATION pi{};
    if (::CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &demarrage,
                         &pi) == FALSE) {
        ADD_FAILURE() << "programme non lance : " << ::GetLastError();
        return issue;
    }
    const Poignee processus = poignee(pi.hProcess);
    ::CloseHandle(pi.hThread);
    ecrivain.reset();

    // The program waits for the user once its message shows: that wait is what
    // the first idle moment of its input says. A program that ended or stayed
    // busy instead is a failure, within the test's own bound.
    HWND boite = nullptr;
    for (int essai = 0; essai < 100 && boite == nullptr; ++essai) {
        ::WaitForInputIdle(processus.get(), 10000);
        boite = boite_du_processus(pi.dwProcessId);
        if (boite == nullptr && ::WaitForSingleObject(processus.get(), 100) == WAIT_OBJECT_0) {
            break;
        }
    }
    if (boite == nullptr) {
        ::TerminateProcess(processus.get(), 99);
        ADD_FAILURE() << "aucun message du programme";
        return issue;
    }
    wchar_t tampon[2048] = {};
    ::GetWindowTextW(boite, tampon, 2048);
    issue.titre = tampon;
    // A message box's text is its static control 0xFFFF.
    ::GetDlgItemTextW(boite, 0xFFFF, tampon, 2048);
    issue.texte = tampon;
    ::PostMessageW(boite, WM_COMMAND, IDOK, 0);
    if (::WaitForSingleObject(processus.get(), 30000) != WAIT_OBJECT_0) {
        ::TerminateProcess(processus.get(), 99);
        ADD_FAILURE() << "le programme ne s'est pas termine";
    }
    ::GetExitCodeProcess(processus.get(), &issue.statut);
    char morceau[512];
    DWORD lus = 0;
    while (::ReadFile(lecteur.get(), morceau, sizeof(morceau), &lus, nullptr) != FALSE && lus > 0) {
        issue.erreurs.append(morceau, lus);
    }
    return issue;
}

struct CasSansMoteur {
    const char* nom;
    bool chargeur; // WebView2Loader.dll beside the program
    const wchar_t* message;
};

TEST(Programme, SansMoteurWebIlDitQuoiInstallerEtSeTermine)
{
    const CasSansMoteur cas[] = {
        {"sans le chargeur", false, L"le fichier WebView2Loader.dll est introuvable"},
        {"sans le moteur", true, L"Microsoft Edge WebView2 Runtime"},
    };
    for (const auto& k : cas) {
        SCOPED_TRACE(k.nom);
        wchar_t temporaire[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temporaire);
        const auto dossier =
            std::filesystem::path(temporaire) / (L"quillmoor-programme-" + std::to_wstring(::GetCurrentProcessId()) +
                                                 (k.chargeur ? L"-chargeur" : L"-seul"));
        std::filesystem::create_directories(dossier);
        std::filesystem::copy_file(QUILLMOOR_PROGRAMME, dossier / "quillmoor.exe",
                                   std::filesystem::copy_options::overwrite_existing);
        if (k.chargeur) {
            std::filesystem::copy_file(QUILLMOOR_CHARGEUR, dossier / "WebView2Loader.dll",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const Issue issue = lancer_jusqu_au_message(dossier / "quillmoor.exe");
        EXPECT_EQ(issue.titre, L"Quillmoor");
        EXPECT_NE(issue.texte.find(k.message), std::wstring::npos);
        EXPECT_NE(issue.texte.find(L"Quillmoor"), std::wstring::npos);
        EXPECT_EQ(issue.statut, 1U);
        EXPECT_TRUE(issue.erreurs.starts_with("[coquille] moteur web absent : ")) << issue.erreurs;
        std::error_code ignore;
        std::filesystem::remove_all(dossier, ignore);
    }
}

} // namespace
} // namespace quillmoor

// The installer's contract against the Windows back end (wine's under CI): a
// real program replacing its own file while it runs, ending itself right after
// each step.
#include "contrats/installateur_disque.hpp"
#include "plateforme/windows/remplacement.hpp"

#include <windows.h>

namespace quillmoor::contrats {
namespace {

namespace fs = std::filesystem;
using plateforme::EtapeDuRemplacement;

// Copies a helper program into a temporary folder as quillmoor.exe, then runs that copy so that it
// replaces its own file. The step to end after is passed as a word on its command line, and its
// exit status comes back as the verdict. Statuses set by the launching code itself stay apart from
// the two the bench accepts, so a failed launch is not taken for a finished run.
std::wstring nom_d_etape(std::optional<EtapeDuRemplacement> etape)
{
    // No step is turned into precedent_garde, which leaves the switch for "fin". That step
    // therefore cannot be asked for by name here, and the table below has no row for it.
    switch (etape.value_or(EtapeDuRemplacement::precedent_garde)) {
    case EtapeDuRemplacement::cree: return L"cree";
    case EtapeDuRemplacement::ecrit: return L"ecrit";
    case EtapeDuRemplacement::synchronise: return L"synchronise";
    case EtapeDuRemplacement::mis_de_cote: return L"mis_de_cote";
    case EtapeDuRemplacement::renomme: return L"renomme";
    case EtapeDuRemplacement::precedent_garde: break;
    }
    return L"fin";
}

// Runs `programme` with `arguments` and returns its exit status.
DWORD executer(const fs::path& programme, const std::wstring& arguments)
{
    // CreateProcessW may write into the command line, so it gets a modifiable string of its own.
    // The quotes keep a path with spaces as one argument.
    std::wstring ligne = L"\"" + programme.wstring() + L"\" " + arguments;
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof(demarrage);
    PROCESS_INFORMATION processus{};
    if (::CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &demarrage,
                         &processus) == 0) {
        ADD_FAILURE() << "CreateProcessW: " << ::GetLastError();
        // Like 1001 and 1002 below, differs from the 0 and 9 the bench accepts, so the case fails.
        return 1000;
    }
    ::CloseHandle(processus.hThread);
    // A safety net only: the program ends on its own within a second.
    if (::WaitForSingleObject(processus.hProcess, 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(processus.hProcess, 1001);
        ::WaitForSingleObject(processus.hProcess, INFINITE);
    }
    // Stays in place if the exit status cannot be read.
    DWORD statut = 1002;
    ::GetExitCodeProcess(processus.hProcess, &statut);
    ::CloseHandle(processus.hProcess);
    return statut;
}

class BancWindows final : public BancSurDisque {
public:
    BancWindows() : BancSurDisque("quillmoor.exe")
    {
        const std::string source = QUILLMOOR_REMPLACANT;
        fs::copy_file(fs::path(std::wstring(source.begin(), source.end())), programme_);
        // Read back from the copy because the expected bytes are those of a built program, not a
        // literal; it has to follow the copy.
        ancien_ = lire(programme_).value_or("");
        ecrire(publie_ / "quillmoor.exe", nouveau());
    }

    std::string ancien() const override { return ancien_; }
    // Plain text is enough to compare contents, but it is no executable: once it is in place, this
    // bench has no program left to run.
    std::string nouveau() const override { return "nouveau programme " + std::string(1 << 20, '#'); }

    bool remplacer_dans_un_processus(std::optional<EtapeDuRemplacement> arret) override
    {
        const DWORD statut =
            executer(programme_, L"remplacer \"" + (publie_ / "quillmoor.exe").wstring() + L"\" " + nom_d_etape(arret));
        // The program ends with 9 when it stops at the step asked for and 0 when it finishes. A
        // run asked to stop after ecrit that finishes anyway gives 0 and counts as failed.
        return statut == (arret ? 9U : 0U);
    }

    plateforme::FichiersEnPlace& fichiers() override { return *fichiers_; }
    std::unique_ptr<plateforme::Installateur> installateur() override
    {
        return plateforme::systeme::creer_installateur_en_place(programme_);
    }

private:
    std::string ancien_;
    const std::unique_ptr<plateforme::FichiersEnPlace> fichiers_ = plateforme::systeme::creer_fichiers_en_place();
};

// The rows match those of the in-memory "renommable" entry, so a change in the expected steps
// concerns both tables.
INSTANTIATE_TEST_SUITE_P(Windows, ContratDeLInstallateur,
                         testing::Values(BackEndDInstallation{
                             .nom = "win32",
                             .cle = "windows-x86_64",
                             .creer = [] { return std::make_unique<BancWindows>(); },
                             .arrets = {{EtapeDuRemplacement::cree, 2, "ancien", false},
                                        {EtapeDuRemplacement::ecrit, 2, "ancien", false},
                                        {EtapeDuRemplacement::synchronise, 2, "ancien", false},
                                        {EtapeDuRemplacement::mis_de_cote, 2, "absent", true},
                                        {EtapeDuRemplacement::renomme, 2, "nouveau", true},
                                        {std::nullopt, 2, "nouveau", true}}}),
                         nom_du_back_end);

} // namespace
} // namespace quillmoor::contrats

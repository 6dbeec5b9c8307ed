// A stand-in for the Windows program, for the installer and its tests until the
// real one is built: it holds the running instance as the program does (the
// named mutex installers look for), says that it started through the event
// `Local\quillmoor-figurant-demarre` when someone made it, and runs until the
// event `Local\quillmoor-figurant-fin` is set, or it is ended. With
// QUILLMOOR_FIGURANT_MAJ naming an installer, it updates itself with it once
// started, as the program does: the installer is started in passive mode and
// this process ends with status 0 (3 when it could not). Once it holds the
// instance it has reached its ready point, and keeps itself as the program does
// after an update. Built with QUILLMOOR_FIGURANT_EN_ECHEC, it is a release
// that cannot start: it ends at once with status 7.
#include "plateforme/windows/installateur_nsis.hpp"
#include "plateforme/windows/instance_unique.hpp"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int mettre_a_jour(const std::wstring& installateur)
{
    using namespace quillmoor::plateforme::systeme;
    // The new version, started by the installer, must not update itself again.
    ::SetEnvironmentVariableW(L"QUILLMOOR_FIGURANT_MAJ", nullptr);
    std::ifstream fichier(std::filesystem::path(installateur), std::ios::binary);
    const std::string octets{std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
    std::wstring programme(MAX_PATH, L'\0');
    programme.resize(::GetModuleFileNameW(nullptr, programme.data(), MAX_PATH));
    const auto r = creer_installateur_nsis(programme)->remplacer(octets);
    std::fprintf(stderr, "[figurant] %s\n", r ? "revenu de la mise a jour" : r.error().c_str());
    return 3;
}

} // namespace

int main()
{
    using namespace quillmoor::plateforme::systeme;
#ifdef QUILLMOOR_FIGURANT_EN_ECHEC
    return 7;
#endif
    auto lancement = lancement_de_ce_processus();
    if (!lancement) {
        std::fprintf(stderr, "[figurant] %s\n", lancement.error().c_str());
        return 2;
    }
    auto instance = devenir_l_instance("fr.brenvik.dashboard", *lancement, [](const Lancement&) {});
    if (!instance) {
        std::fprintf(stderr, "[figurant] %s\n", instance.error().c_str());
        return 2;
    }
    if (!*instance) {
        return 0; // handed to the instance already running
    }
    {
        std::wstring programme(MAX_PATH, L'\0');
        programme.resize(::GetModuleFileNameW(nullptr, programme.data(), MAX_PATH));
        const auto installateur = creer_installateur_nsis(programme);
        if (installateur->programme_a_l_essai()) {
            if (auto garde = installateur->garder_le_programme(); !garde) {
                std::fprintf(stderr, "[figurant] %s\n", garde.error().c_str());
            }
        }
    }
    HANDLE fin = ::CreateEventW(nullptr, TRUE, FALSE, L"Local\\quillmoor-figurant-fin");
    if (HANDLE demarre = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\quillmoor-figurant-demarre");
        demarre != nullptr) {
        ::SetEvent(demarre);
        ::CloseHandle(demarre);
    }
    std::wstring maj(MAX_PATH, L'\0');
    maj.resize(::GetEnvironmentVariableW(L"QUILLMOOR_FIGURANT_MAJ", maj.data(), MAX_PATH));
    if (!maj.empty() && maj.size() < MAX_PATH) {
        return mettre_a_jour(maj);
    }
    if (fin != nullptr) {
        ::WaitForSingleObject(fin, INFINITE);
        ::CloseHandle(fin);
    }
    return 0;
}

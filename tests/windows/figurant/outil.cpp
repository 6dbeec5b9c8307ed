// A stand-in for the Windows program, for the installer and its tests until the
// real one is built: it holds the running instance as the program does (the
// named mutex installers look for), says that it started through the event
// `Local\quillmoor-figurant-demarre` when someone made it, and runs until the
// event `Local\quillmoor-figurant-fin` is set, or it is ended.
#include "plateforme/windows/instance_unique.hpp"

#include <windows.h>

#include <cstdio>

int main()
{
    using namespace quillmoor::plateforme::systeme;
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
    HANDLE fin = ::CreateEventW(nullptr, TRUE, FALSE, L"Local\\quillmoor-figurant-fin");
    if (HANDLE demarre = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\quillmoor-figurant-demarre");
        demarre != nullptr) {
        ::SetEvent(demarre);
        ::CloseHandle(demarre);
    }
    if (fin != nullptr) {
        ::WaitForSingleObject(fin, INFINITE);
        ::CloseHandle(fin);
    }
    return 0;
}

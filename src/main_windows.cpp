// The Windows program: a GUI process (no console), started with its arguments
// in UTF-16. Without the web engine it says so in a message and ends.
#include "commun/chronologie.hpp"
#include "commun/diagnostic.hpp"
#include "commun/ressources.hpp"
#include "coquille/demarrage.hpp"
#include "plateforme/windows/demarrage_registre.hpp"
#include "plateforme/windows/facilites.hpp"
#include "plateforme/windows/moteur_webview2.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <windows.h>

#include <shellapi.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The status of a launch that cannot show its pages: not 0, which says all went well.
constexpr int statut_sans_moteur = 1;

std::vector<std::string> arguments_en_utf8()
{
    std::vector<std::string> arguments;
    int n = 0;
    LPWSTR* brutes = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (brutes == nullptr) {
        return arguments;
    }
    for (int i = 0; i < n; ++i) {
        // A path or link that is not valid UTF-16 is dropped rather than mangled.
        if (auto a = quillmoor::plateforme::systeme::en_utf8(brutes[i]); a) {
            arguments.push_back(std::move(*a));
        }
    }
    ::LocalFree(brutes);
    return arguments;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    using namespace quillmoor;
    using namespace quillmoor::plateforme::systeme;
    marquer("debut du processus");
    auto moteur = trouver_le_moteur(executable_du_processus().parent_path());
    if (!moteur) {
        diagnostic("coquille", fmt::format("moteur web absent : {}", moteur.error().detail));
        ::MessageBoxW(nullptr, message_du_moteur_absent(moteur.error()).c_str(), titre_du_moteur_absent,
                      MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return statut_sans_moteur;
    }
    std::vector<std::string> arguments = arguments_en_utf8();
    std::vector<char*> argv;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    auto partage = std::make_shared<MoteurWebView2>(std::move(*moteur));
    return coquille::demarrer(
        static_cast<int>(arguments.size()), argv.data(), ressources::paquet_embarque(),
        [partage](const plateforme::ReglagesDesFacilites& reglages) { return creer_les_facilites(reglages, partage); },
        [](int statut) {
            // Background tasks may sit in a network call: they must not hold the process.
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(statut);
        });
}

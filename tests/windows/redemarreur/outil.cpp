// A program that restarts itself through the Win32 application. Started with
// arguments, it runs the application, which restarts at once; started again
// (without them, as a restart starts it), it writes its command line to the file
// QUILLMOOR_RELANCE names and sets the event QUILLMOOR_EVENEMENT names.
// Exit status: the application's, 2 on a failure (a line says why).
#include "plateforme/windows/application_win32.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace quillmoor;
    const char* fichier = std::getenv("QUILLMOOR_RELANCE");
    const char* evenement = std::getenv("QUILLMOOR_EVENEMENT");
    if (fichier == nullptr || evenement == nullptr) {
        std::fprintf(stderr, "[redemarreur] QUILLMOOR_RELANCE ou QUILLMOOR_EVENEMENT manque\n");
        return 2;
    }
    if (argc == 1) {
        std::wofstream(fichier) << ::GetCommandLineW();
        HANDLE e = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, evenement);
        if (e == nullptr) {
            return 2;
        }
        ::SetEvent(e);
        ::CloseHandle(e);
        return 0;
    }
    plateforme::ReglagesDesFacilites reglages{
        .nom_du_produit = "Redemarreur",
        .identifiant = std::string("fr.brenvik.redemarreur.") + evenement,
        .fenetre_principale =
            {.label = "main", .contenu = "index.html", .titre = "Redemarreur", .largeur = 200, .hauteur = 100},
    };
    auto application = plateforme::systeme::creer_application_win32(
        reglages, [](std::function<void(Resultat<ICoreWebView2Environment*>)> fait) { fait(Echec("sans moteur")); });
    plateforme::Crochets crochets;
    crochets.installation = [&]() -> Resultat<void> {
        application->redemarrer();
        return {};
    };
    const auto statut = application->executer(argc, argv, std::move(crochets));
    if (!statut) {
        std::fprintf(stderr, "[redemarreur] %s\n", statut.error().c_str());
        return 2;
    }
    return *statut;
}

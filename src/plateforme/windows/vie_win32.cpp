// The application's life: the single instance, a later launch handed to the
// running one, the main window built hidden, the setup hook, the loop and its end.
#include "commun/diagnostic.hpp"
#include "plateforme/windows/application_win32_interne.hpp"
#include "plateforme/windows/demarrage_registre.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme {
namespace win32 {

// The program's path is read before an update can replace its file.
ApplicationWin32::ApplicationWin32(ReglagesDesFacilites reglages, FabriqueDEnvironnement environnement, HICON icone)
    : reglages_(std::move(reglages)), fabrique_(std::move(environnement)), icone_(icone),
      executable_(executable_du_processus())
{
}

void ApplicationWin32::fermer_les_fenetres()
{
    for (auto& [label, f] : fenetres_) {
        f.vue.reset();
        ::SetWindowLongPtrW(f.hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(f.hwnd);
    }
    fenetres_.clear();
    environnement_.Reset();
}

ApplicationWin32::~ApplicationWin32()
{
    fermer_les_fenetres();
    if (fenetre_de_la_boucle_ != nullptr) {
        ::DestroyWindow(fenetre_de_la_boucle_);
    }
}

std::optional<int> ApplicationWin32::transmettre_si_deja_lancee(int argc, char** argv)
{
    instance_demandee_ = true;
    Lancement lancement;
    for (int i = 0; i < argc; ++i) {
        lancement.arguments.emplace_back(argv[i]);
    }
    if (auto ici = lancement_de_ce_processus(); ici) {
        lancement.dossier = ici->dossier;
    }
    // The running instance brings its window forward for this launch, which the
    // user just made: Windows lets it only if this process allows it.
    ::AllowSetForegroundWindow(ASFW_ANY);
    auto instance = devenir_l_instance(reglages_.identifiant, lancement, [this](Lancement l) {
        sur_la_boucle([this, l = std::move(l)] {
            if (crochets_.deuxieme_lancement) {
                crochets_.deuxieme_lancement(l.arguments, l.dossier);
            }
        });
    });
    if (!instance) {
        diagnostic("coquille", instance.error());
        // A running instance that cannot be reached: a second one would fight it.
        if (instance.error().starts_with("instance deja lancee")) {
            return 1;
        }
        return std::nullopt; // no mutex nor pipe at all: this process runs alone
    }
    if (!*instance) {
        return 0; // handed over
    }
    instance_ = std::move(*instance);
    return std::nullopt;
}

Resultat<int> ApplicationWin32::executer(int argc, char** argv, Crochets crochets)
{
    crochets_ = std::move(crochets);
    fil_de_la_boucle_ = std::this_thread::get_id();
    if (!instance_demandee_) {
        if (auto transmis = transmettre_si_deja_lancee(argc, argv)) {
            return *transmis;
        }
    }
    // The engine's objects live in this thread's single-threaded apartment.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const struct FinDeCom {
        bool initialise;
        ~FinDeCom()
        {
            if (initialise) {
                ::CoUninitialize();
            }
        }
    } fin_de_com{SUCCEEDED(com)};
    if (auto r = creer_la_fenetre_de_la_boucle(); !r) {
        return Echec(r.error());
    }
    if (auto r = enregistrer_la_classe(); !r) {
        return Echec(r.error());
    }
    creer_la_principale();
    construite_ = true;
    if (crochets_.installation) {
        if (auto r = crochets_.installation(); !r) {
            return Echec(r.error());
        }
    }
    const int statut = tourner();
    if (crochets_.boucle) {
        crochets_.boucle(EvenementBoucle::sortie);
    }
    // The views go with the apartment they were made in.
    fermer_les_fenetres();
    if (redemarrage_) {
        return relancer();
    }
    return statut;
}

} // namespace win32

std::unique_ptr<Application> creer_application_win32(const ReglagesDesFacilites& reglages,
                                                     FabriqueDEnvironnement environnement, HICON icone)
{
    return std::make_unique<win32::ApplicationWin32>(reglages, std::move(environnement), icone);
}

} // namespace quillmoor::plateforme::systeme

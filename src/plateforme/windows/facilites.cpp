#include "plateforme/windows/facilites.hpp"

#include "commun/dossiers.hpp"
#include "plateforme/windows/application_win32.hpp"
#include "plateforme/windows/coffre_credentiel.hpp"
#include "plateforme/windows/demarrage_registre.hpp"
#include "plateforme/windows/discord_tube.hpp"
#include "plateforme/windows/http_winhttp.hpp"
#include "plateforme/windows/installateur_nsis.hpp"
#include "plateforme/windows/ouvreur_shell.hpp"
#include "plateforme/windows/plateau_shell.hpp"

namespace quillmoor::plateforme::systeme {

Facilites creer_les_facilites(const ReglagesDesFacilites& reglages, std::shared_ptr<MoteurWebView2> moteur)
{
    // The program's own icon (its first resource), shared by the windows and the tray.
    auto* icone = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    // The engine's profile (cookies, storage of the pages) beside the interface bundles.
    const auto local = dossier_local(reglages.identifiant);
    std::filesystem::path profil = local ? *local / "WebView2" : std::filesystem::path();
    Facilites f;
    f.application = creer_application_win32(reglages, environnement_du_moteur(std::move(moteur), profil), icone);
    f.http = creer_client_http(reglages.version);
    f.ouvreur = creer_ouvreur_shell();
    f.discord = creer_client_discord();
    f.coffre = creer_coffre_credentiel();
    auto zone = creer_zone_de_notification(icone);
    f.notifications = std::move(zone.notifications);
    f.plateau = std::move(zone.plateau);
    f.demarrage = creer_demarrage_registre(reglages.nom_au_demarrage, executable_du_processus());
    // The program's path is read now, before an install can replace its file.
    // Its updates come as the per-user installer, started in passive mode.
    f.installateur = creer_installateur_nsis(executable_du_processus());
    return f;
}

} // namespace quillmoor::plateforme::systeme

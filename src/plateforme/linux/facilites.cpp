#include "plateforme/linux/facilites.hpp"

#include "plateforme/linux/assistance_gtk.hpp"

#include "commun/ressources.hpp"
#include "plateforme/linux/activation.hpp"
#include "plateforme/linux/application_gtk.hpp"
#include "plateforme/linux/coffre_secret.hpp"
#include "plateforme/linux/demarrage_xdg.hpp"
#include "plateforme/linux/discord_ipc.hpp"
#include "plateforme/linux/http_curl.hpp"
#include "plateforme/linux/icones.hpp"
#include "plateforme/linux/identite.hpp"
#include "plateforme/linux/maj_en_place.hpp"
#include "plateforme/linux/notifications_dbus.hpp"
#include "plateforme/linux/plateau_sni.hpp"

namespace quillmoor::plateforme::systeme {

Facilites creer_les_facilites(const ReglagesDesFacilites& configuration)
{
    // Still alone in the process: the environment may change safely.
    reprendre_le_jeton_d_activation();
    prendre_le_nom_du_lanceur(configuration.identifiant);
    // The windows and the tray show the same images.
    const Icones icones = decoder_les_icones({ressources::icone_32(), ressources::icone_128()});
    Facilites f;
    f.application = creer_application_gtk(configuration, partager(icones));
    f.http = creer_client_http(configuration.version);
    f.ouvreur = creer_ouvreur();
    f.discord = creer_client_discord();
    f.coffre = creer_coffre_secret();
    f.notifications = creer_notifications_dbus(configuration.nom_du_produit, configuration.identifiant);
    f.demarrage =
        creer_demarrage_xdg(configuration.nom_au_demarrage, configuration.identifiant, executable_du_processus());
    f.plateau = creer_plateau_sni(configuration.identifiant, icones);
    // The program's path is read now, before an install can replace its file.
    f.installateur = creer_installateur_en_place(executable_du_processus());
    f.assistance = creer_assistance_gtk(executable_du_processus());
    return f;
}

} // namespace quillmoor::plateforme::systeme

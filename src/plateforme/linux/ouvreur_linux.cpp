/*
 * Hands a URL to the application GIO holds as default for it, and turns a launch failure into an
 * error result carrying GLib's message.
 */
#include "plateforme/linux/facilites.hpp"

#include "plateforme/linux/erreur_glib.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

#include <string>

namespace quillmoor::plateforme::systeme {
namespace {

// The desktop's handler for https: links (xdg-open's choice, through GIO).
class OuvreurGio final : public Ouvreur {
    Resultat<void> lancer(std::string_view url) override
    {
        // A string_view need not end in a null byte, which the C call relies on, hence the copy.
        const std::string adresse(url);
        GError* brute = nullptr;
        if (g_app_info_launch_default_for_uri(adresse.c_str(), nullptr, &brute) == 0) {
            return Echec(fmt::format("ouverture impossible : {}", texte_d_erreur(brute)));
        }
        return {};
    }
};

} // namespace

std::unique_ptr<Ouvreur> creer_ouvreur()
{
    return std::make_unique<OuvreurGio>();
}

} // namespace quillmoor::plateforme::systeme

// What the shell sends into a window's page: its own scripts, and events for
// the page's listeners.
#include "plateforme/linux/application_gtk_interne.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme::gtk {

Resultat<void> ApplicationGtk::executer_un_script(std::string_view label, std::string_view script)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr || f->vue == nullptr) {
        return Echec(fmt::format("fenetre sans page : {}", label));
    }
    webkit_web_view_evaluate_javascript(f->vue, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

Resultat<void> ApplicationGtk::emettre(std::string_view label, std::string_view evenement, std::string_view charge_json)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr || f->vue == nullptr) {
        return Echec(fmt::format("fenetre sans page : {}", label));
    }
    const char* uri = webkit_web_view_get_uri(f->vue);
    if (uri == nullptr || !std::string_view(uri).starts_with(racine_des_pages)) {
        return Echec(fmt::format("la fenetre {} n'affiche pas les pages de l'application", label));
    }
    if (!crochets_.script_d_evenement) {
        return Echec("evenements indisponibles");
    }
    const std::string script = crochets_.script_d_evenement(evenement, charge_json);
    webkit_web_view_evaluate_javascript(f->vue, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

} // namespace quillmoor::plateforme::systeme::gtk

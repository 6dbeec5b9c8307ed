// What the shell sends into a window's page: its own scripts, and events for
// the page's listeners.
#include "plateforme/linux/application_gtk_interne.hpp"

#include "plateforme/textes_des_fenetres.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme::gtk {

// Success means only that the script was handed to the view: a script that throws in the page
// still gives success here.
Resultat<void> ApplicationGtk::executer_un_script(std::string_view label, std::string_view script)
{
    const Fenetre* f = trouver(label);
    if (f == nullptr || f->vue == nullptr) {
        return Echec(plateforme::fenetre_sans_page(label));
    }
    // The size goes along because a string_view need not end in a null. The null world name runs
    // the script in the page's own world, where its listeners live; without a callback, its result
    // is dropped.
    webkit_web_view_evaluate_javascript(f->vue, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

Resultat<std::string> ApplicationGtk::adresse_actuelle(std::string_view label) const
{
    const Fenetre* f = trouver(label);
    if (f == nullptr || f->vue == nullptr) {
        return Echec(plateforme::fenetre_sans_page(label));
    }
    // Null until the view has an address, and a std::string must not be built from null.
    const char* uri = webkit_web_view_get_uri(f->vue);
    return std::string(uri != nullptr ? uri : "");
}

Resultat<void> ApplicationGtk::livrer_l_evenement(std::string_view label, std::string_view evenement,
                                                  std::string_view charge_json)
{
    // Calling an empty std::function would throw.
    if (!crochets_.script_d_evenement) {
        return Echec(std::string(plateforme::evenements_indisponibles));
    }
    return executer_un_script(label, crochets_.script_d_evenement(evenement, charge_json));
}

} // namespace quillmoor::plateforme::systeme::gtk

// Restart: the program at its path takes this process's place, or, when a
// newly installed one is on trial, starts under watch while this one waits.
#include "commun/diagnostic.hpp"
#include "plateforme/linux/application_gtk_interne.hpp"
#include "plateforme/linux/surveillance.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>

namespace quillmoor::plateforme::systeme::gtk {

void ApplicationGtk::redemarrer()
{
    redemarrage_ = true;
    sortir(0);
}

void ApplicationGtk::signaler_le_demarrage()
{
    signaler_pret(temoin_);
}

void ApplicationGtk::signaler_l_attente()
{
    systeme::signaler_l_attente(temoin_);
}

void ApplicationGtk::signaler_une_autre_version(std::string_view version)
{
    systeme::signaler_une_autre_version(temoin_, version);
}

Resultat<int> ApplicationGtk::relancer()
{
    const auto essai = crochets_.essai_du_programme ? crochets_.essai_du_programme() : std::nullopt;
    if (essai) {
        // This process lives on while it watches: nothing of it may show.
        GList* fenetres = gtk_window_list_toplevels();
        for (GList* f = fenetres; f != nullptr; f = f->next) {
            gtk_widget_destroy(GTK_WIDGET(f->data));
        }
        g_list_free(fenetres);
        while (gtk_events_pending() != 0) {
            gtk_main_iteration_do(FALSE);
        }
    }
    // Give the single-instance name back before the new program claims it.
    fenetres_.clear();
    application_.reset();
    // The new program starts with standard streams only: what libraries
    // opened without close-on-exec would otherwise pile up at each restart.
    // Marked rather than closed, so that a failed exec still runs.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // The file at the program's path: after an install in place, the new
    // version. With that path alone: the first launch's arguments (a
    // sign-in link already used, say) must not be handed over again.
    std::string programme = executable_.empty() ? "/proc/self/exe" : executable_.string();
    if (essai) {
        // The tray icon and the bus names go with the session connection:
        // the new program takes them, and no second icon shows meanwhile.
        if (const ObjetPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)); bus) {
            g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
        }
        const IssueDuDemarrage issue = demarrer_sous_surveillance(programme, essai->delai, essai->version);
        if (crochets_.fin_de_l_essai) {
            crochets_.fin_de_l_essai(issue);
        }
        if (issue.demarrage == Demarrage::pret) {
            return 0; // the new program carries on
        }
        // Otherwise the program at its path (the previous one, put back) starts again.
    }
    std::array<char*, 2> arguments{programme.data(), nullptr};
    execv(programme.c_str(), arguments.data());
    diagnostic("coquille", fmt::format("redemarrage impossible : {}", g_strerror(errno)));
    return 1;
}

} // namespace quillmoor::plateforme::systeme::gtk

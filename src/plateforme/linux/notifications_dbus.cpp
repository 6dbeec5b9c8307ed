#include "plateforme/linux/notifications_dbus.hpp"

#include "plateforme/linux/erreur_glib.hpp"
#include "plateforme/linux/glib_ptr.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace quillmoor::plateforme::systeme {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* chemin = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";

constexpr std::string_view sans_message = "erreur inconnue du service de notifications";

// The identifier of the default action: what the server invokes when the
// notification itself is clicked.
constexpr const char* action_par_defaut = "default";

// What the back end and the notifications on their way share: the server's
// identifiers of the notifications this process shows, and what a click does.
struct Suivi {
    std::set<guint32> montrees;
    std::function<void()> clic;
};

// One notification on its way: the capabilities are asked first, then Notify.
struct Envoi {
    std::shared_ptr<Suivi> suivi;
    ObjetPtr<GDBusConnection> bus;
    std::string nom;
    std::string entree_de_bureau;
    std::string titre;
    std::string corps;
    Notifications::Fin fin;
};

void apres_notify(GObject* source, GAsyncResult* resultat, gpointer donnees)
{
    std::unique_ptr<Envoi> envoi(static_cast<Envoi*>(donnees));
    GError* erreur = nullptr;
    VariantPtr reponse(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), resultat, &erreur));
    if (!reponse) {
        envoi->fin(Echec(texte_d_erreur(erreur, sans_message)));
        return;
    }
    guint32 numero = 0;
    g_variant_get(reponse.get(), "(u)", &numero);
    envoi->suivi->montrees.insert(numero);
    envoi->fin({});
}

// ActionInvoked and NotificationClosed, for every client of the server: only
// this process's notifications count.
void sur_un_signal(GDBusConnection* /*bus*/, const gchar* /*emetteur*/, const gchar* /*chemin*/,
                   const gchar* /*interface*/, const gchar* signal, GVariant* parametres, gpointer donnees)
{
    auto& suivi = **static_cast<std::shared_ptr<Suivi>*>(donnees);
    guint32 numero = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parametres, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        g_variant_get(parametres, "(u&s)", &numero, &action);
        if (suivi.montrees.contains(numero) && g_strcmp0(action, action_par_defaut) == 0 && suivi.clic) {
            auto clic = suivi.clic; // a copy: the handler may replace it
            clic();
        }
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parametres, G_VARIANT_TYPE("(uu)"))) {
        g_variant_get(parametres, "(uu)", &numero, nullptr);
        suivi.montrees.erase(numero);
    }
}

void apres_les_capacites(GObject* source, GAsyncResult* resultat, gpointer donnees)
{
    std::unique_ptr<Envoi> envoi(static_cast<Envoi*>(donnees));
    GError* erreur = nullptr;
    VariantPtr reponse(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), resultat, &erreur));
    if (!reponse) {
        envoi->fin(Echec(texte_d_erreur(erreur, sans_message)));
        return;
    }
    // A server that reads markup in bodies would turn the page's text into tags and links.
    bool balisage = false;
    bool actions_lues = false;
    {
        GVariantIter* capacites = nullptr;
        g_variant_get(reponse.get(), "(as)", &capacites);
        const gchar* capacite = nullptr;
        while (g_variant_iter_next(capacites, "&s", &capacite)) {
            balisage = balisage || g_strcmp0(capacite, "body-markup") == 0;
            actions_lues = actions_lues || g_strcmp0(capacite, "actions") == 0;
        }
        g_variant_iter_free(capacites);
    }
    TextePtr echappe(balisage ? g_markup_escape_text(envoi->corps.c_str(), static_cast<gssize>(envoi->corps.size()))
                              : g_strndup(envoi->corps.data(), envoi->corps.size()));

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (actions_lues) {
        // A click on the notification brings the main window forward; servers
        // that draw the action as a button show this text.
        g_variant_builder_add(&actions, "s", action_par_defaut);
        g_variant_builder_add(&actions, "s", "Afficher Quillmoor");
    }
    GVariantBuilder indices;
    g_variant_builder_init(&indices, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&indices, "{sv}", "desktop-entry", g_variant_new_string(envoi->entree_de_bureau.c_str()));
    // The icon by its name in the icon theme, the one the .desktop file names.
    GVariant* parametres = g_variant_new("(susssasa{sv}i)", envoi->nom.c_str(), 0U, envoi->entree_de_bureau.c_str(),
                                         envoi->titre.c_str(), echappe.get(), &actions, &indices, -1);
    GDBusConnection* bus = envoi->bus.get();
    g_dbus_connection_call(bus, service, chemin, interface, "Notify", parametres, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, apres_notify, envoi.release());
}

// D-Bus strings are UTF-8 without NUL: anything else would be refused by GLib.
std::string texte_pour_le_bus(std::string_view texte)
{
    std::string propre(texte);
    // NUL goes first: GLib's validation with a length rejects it, and the copy back from a C
    // string below would stop at it.
    std::ranges::replace(propre, '\0', ' ');
    if (g_utf8_validate(propre.data(), static_cast<gssize>(propre.size()), nullptr) == 0) {
        TextePtr valide(g_utf8_make_valid(propre.data(), static_cast<gssize>(propre.size())));
        propre = valide.get();
    }
    return propre;
}

class NotificationsDbus final : public Notifications {
public:
    NotificationsDbus(std::string nom, std::string entree_de_bureau)
        : nom_(std::move(nom)), entree_de_bureau_(std::move(entree_de_bureau))
    {
    }
    NotificationsDbus(const NotificationsDbus&) = delete;
    NotificationsDbus& operator=(const NotificationsDbus&) = delete;
    ~NotificationsDbus() override
    {
        for (const guint abonnement : abonnements_) {
            g_dbus_connection_signal_unsubscribe(bus_.get(), abonnement);
        }
    }

    void au_clic(std::function<void()> clic) override { suivi_->clic = std::move(clic); }

    void notifier(std::string_view titre, std::string_view corps, Fin fin) override
    {
        GError* erreur = nullptr;
        ObjetPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &erreur));
        if (!bus) {
            fin(Echec(texte_d_erreur(erreur, sans_message)));
            return;
        }
        ecouter(bus.get());
        auto envoi = std::make_unique<Envoi>(Envoi{
            .suivi = suivi_,
            .bus = std::move(bus),
            .nom = nom_,
            .entree_de_bureau = entree_de_bureau_,
            .titre = texte_pour_le_bus(titre),
            .corps = texte_pour_le_bus(corps),
            .fin = std::move(fin),
        });
        GDBusConnection* connexion = envoi->bus.get();
        g_dbus_connection_call(connexion, service, chemin, interface, "GetCapabilities", nullptr,
                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, apres_les_capacites,
                               envoi.release());
    }

private:
    // Once, on the bus the first notification goes out on: the signals come
    // to the event loop that sends the notifications.
    void ecouter(GDBusConnection* bus)
    {
        if (bus_) {
            return;
        }
        bus_ = referencer(bus);
        for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
            abonnements_.push_back(g_dbus_connection_signal_subscribe(
                bus, service, interface, signal, chemin, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, sur_un_signal,
                // The subscription owns its reference until GDBus lets it go.
                std::make_unique<std::shared_ptr<Suivi>>(suivi_).release(), [](gpointer donnees) {
                    std::unique_ptr<std::shared_ptr<Suivi>>(static_cast<std::shared_ptr<Suivi>*>(donnees));
                }));
        }
    }

    std::string nom_;
    std::string entree_de_bureau_;
    std::shared_ptr<Suivi> suivi_ = std::make_shared<Suivi>();
    ObjetPtr<GDBusConnection> bus_;
    std::vector<guint> abonnements_;
};

} // namespace

std::unique_ptr<Notifications> creer_notifications_dbus(std::string nom, std::string entree_de_bureau)
{
    return std::make_unique<NotificationsDbus>(std::move(nom), std::move(entree_de_bureau));
}

} // namespace quillmoor::plateforme::systeme

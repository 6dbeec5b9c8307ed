// The StatusNotifierWatcher a desktop panel runs, for the end-to-end journeys:
// owns the name on the session bus and prints each item that registers.
// Writes "pret" on standard output once the name is owned.
#include <gio/gio.h>

#include <cstdio>

namespace {

constexpr const char* xml = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)XML";

void appel(GDBusConnection*, const gchar* expediteur, const gchar*, const gchar*, const gchar*, GVariant* parametres,
           GDBusMethodInvocation* invocation, gpointer)
{
    const gchar* service = nullptr;
    // `&s` borrows the string from `parametres`, so it is not freed here and must not be kept
    // after the call.
    g_variant_get(parametres, "(&s)", &service);
    std::printf("enregistre %s %s\n", service, expediteur);
    std::fflush(stdout);
    // The method declares no out argument, so the reply is empty. This also gives up `invocation`;
    // without a reply the caller would wait until its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* propriete(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* nom, GError**, gpointer)
{
    if (g_strcmp0(nom, "ProtocolVersion") == 0) {
        return g_variant_new_int32(0);
    }
    // The XML declares only one other property, the host flag: items are told that a host is
    // present.
    return g_variant_new_boolean(TRUE);
}

} // namespace

int main()
{
    GError* erreur = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &erreur);
    if (bus == nullptr) {
        std::fprintf(stderr, "bus de session : %s\n", erreur->message);
        return 1;
    }
    GDBusNodeInfo* noeud = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable table{appel, propriete, nullptr, {}};
    // The object goes up before the name is requested, so an item that sees the name appear can
    // call it at once.
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", noeud->interfaces[0], &table, nullptr, nullptr,
                                      nullptr);
    g_bus_own_name_on_connection(
        bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) {
            std::printf("pret\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const gchar*, gpointer) {
            std::fprintf(stderr, "nom deja pris\n");
            // Nothing quits the main loop, so a name that cannot be held ends the process here.
            std::_Exit(1);
        },
        nullptr, nullptr);
    GMainLoop* boucle = g_main_loop_new(nullptr, FALSE);
    // The name callbacks and the handlers above are dispatched from this loop, so "pret" cannot
    // come out before it runs.
    g_main_loop_run(boucle);
    return 0;
}

#pragma once

// Helpers of the tests that meet the desktop components on the private session
// bus that avec_session.sh starts.
#include "plateforme/linux/glib_ptr.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace quillmoor::test {

using plateforme::systeme::VariantPtr;

// Runs the default main context until `condition` holds. Only a hang guard
// bounds it: a component that never answers fails the test instead of blocking
// the run; nothing here measures time.
inline bool attendre(const std::function<bool()>& condition)
{
    bool abandon = false;
    const guint garde = g_timeout_add_seconds(
        60,
        [](gpointer d) -> gboolean {
            *static_cast<bool*>(d) = true;
            return G_SOURCE_REMOVE;
        },
        &abandon);
    while (!condition() && !abandon) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!abandon) {
        g_source_remove(garde);
    }
    return condition();
}

// A connection of its own to the session bus, as another program would have.
inline GDBusConnection* autre_connexion()
{
    GError* erreur = nullptr;
    gchar* adresse = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &erreur);
    if (adresse == nullptr) {
        ADD_FAILURE() << "pas de bus de session : " << erreur->message;
        g_error_free(erreur);
        return nullptr;
    }
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        adresse,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &erreur);
    g_free(adresse);
    if (c == nullptr) {
        ADD_FAILURE() << "connexion au bus de session impossible : " << erreur->message;
        g_error_free(erreur);
    }
    return c;
}

struct RetourDAppel {
    VariantPtr resultat;
    std::string erreur;
    std::string nom_d_erreur; // the D-Bus error name, when the peer answered one
};

// A call made while the main context runs, since the callee may live in this
// very process.
inline RetourDAppel essayer(GDBusConnection* c, const char* destination, const char* chemin, const char* interface,
                            const char* methode, GVariant* parametres, const char* type_de_reponse = nullptr)
{
    struct Appel {
        bool fini = false;
        GVariant* resultat = nullptr;
        GError* erreur = nullptr;
    } appel;
    GCancellable* annulation = g_cancellable_new();
    g_dbus_connection_call(
        c, destination, chemin, interface, methode, parametres,
        type_de_reponse != nullptr ? G_VARIANT_TYPE(type_de_reponse) : nullptr, G_DBUS_CALL_FLAGS_NONE, -1, annulation,
        [](GObject* source, GAsyncResult* r, gpointer d) {
            auto* a = static_cast<Appel*>(d);
            a->resultat = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), r, &a->erreur);
            a->fini = true;
        },
        &appel);
    if (!attendre([&] { return appel.fini; })) {
        // The callback must have run before `appel` goes away.
        g_cancellable_cancel(annulation);
        while (!appel.fini) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    g_object_unref(annulation);
    RetourDAppel retour{VariantPtr(appel.resultat), {}, {}};
    if (appel.erreur != nullptr) {
        if (gchar* nom = g_dbus_error_get_remote_error(appel.erreur)) {
            retour.nom_d_erreur = nom;
            g_free(nom);
        }
        retour.erreur = appel.erreur->message;
        g_error_free(appel.erreur);
    }
    return retour;
}

// The same, with a failure recorded when the call fails.
inline VariantPtr appeler(GDBusConnection* c, const char* destination, const char* chemin, const char* interface,
                          const char* methode, GVariant* parametres, const char* type_de_reponse = nullptr)
{
    auto retour = essayer(c, destination, chemin, interface, methode, parametres, type_de_reponse);
    if (!retour.resultat) {
        ADD_FAILURE() << methode << " : " << retour.erreur;
    }
    return std::move(retour.resultat);
}

} // namespace quillmoor::test

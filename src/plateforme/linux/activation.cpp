/*
 * Carries the launcher's activation token from the environment to an already running instance. The
 * token is first copied into a function-local static, which must happen before the application
 * object is created, since GTK then clears the variable. A GtkApplication subclass later adds that
 * copy to the platform data sent with a launch.
 */
#include "plateforme/linux/activation.hpp"

#include <string>

namespace quillmoor::plateforme::systeme {
namespace {

std::string& jeton_du_lancement()
{
    static std::string jeton;
    return jeton;
}

struct ApplicationQuillmoor {
    GtkApplication parent;
};

struct ApplicationQuillmoorClass {
    GtkApplicationClass parent;
};

void ajouter_le_jeton(GApplication* application, GVariantBuilder* donnees)
{
    // The parent is found from the instance's class, so nothing may derive from this type: the
    // lookup would return this same override and recurse forever.
    auto* parente = G_APPLICATION_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(application)));
    parente->add_platform_data(application, donnees);
    const std::string& jeton = jeton_du_lancement();
    // g_variant_new_string requires valid UTF-8, so other bytes are left out.
    if (!jeton.empty() && g_utf8_validate(jeton.data(), static_cast<gssize>(jeton.size()), nullptr) != 0) {
        g_variant_builder_add(donnees, "{sv}", "desktop-startup-id", g_variant_new_string(jeton.c_str()));
    }
}

GType type_de_l_application()
{
    // GLib accepts a type name once per process; the static initialiser registers it on first use
    // only.
    static const GType type = [] {
        const GTypeInfo info{
            .class_size = sizeof(ApplicationQuillmoorClass),
            .base_init = nullptr,
            .base_finalize = nullptr,
            .class_init =
                +[](gpointer classe, gpointer) { G_APPLICATION_CLASS(classe)->add_platform_data = ajouter_le_jeton; },
            .class_finalize = nullptr,
            .class_data = nullptr,
            .instance_size = sizeof(ApplicationQuillmoor),
            .n_preallocs = 0,
            .instance_init = nullptr,
            .value_table = nullptr,
        };
        return g_type_register_static(GTK_TYPE_APPLICATION, "QuillmoorApplication", &info, GTypeFlags{});
    }();
    return type;
}

} // namespace

void reprendre_le_jeton_d_activation()
{
    const gchar* jeton = g_getenv("XDG_ACTIVATION_TOKEN");
    // A DESKTOP_STARTUP_ID that is set but empty still counts as present, and the Wayland token is
    // then ignored.
    if (jeton != nullptr && *jeton != '\0' && g_getenv("DESKTOP_STARTUP_ID") == nullptr) {
        g_setenv("DESKTOP_STARTUP_ID", jeton, TRUE);
        // Programs this one starts (the browser) must not reuse a spent token.
        g_unsetenv("XDG_ACTIVATION_TOKEN");
    }
    const gchar* retenu = g_getenv("DESKTOP_STARTUP_ID");
    jeton_du_lancement() = retenu != nullptr ? retenu : "";
}

GtkApplication* nouvelle_application(const char* identifiant, GApplicationFlags options)
{
    return GTK_APPLICATION(
        g_object_new(type_de_l_application(), "application-id", identifiant, "flags", options, nullptr));
}

} // namespace quillmoor::plateforme::systeme

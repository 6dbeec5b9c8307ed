// The web views: the context they share with the pages' scheme, the main
// window's view with the bridge script and its settings, and the bare views of
// the other windows.
#include "plateforme/linux/application_gtk_interne.hpp"
#include "plateforme/linux/schema_pages.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme::gtk {
namespace {

constexpr const char* dossier_du_moteur = "quillmoor";

} // namespace

std::string ApplicationGtk::version_du_moteur() const
{
    return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
}

void ApplicationGtk::creer_le_contexte_web()
{
    // WebKit would name these folders after the program's name, which is now
    // the launcher's id: the pages' storage stays where it has always been.
    const TextePtr donnees(g_build_filename(g_get_user_data_dir(), dossier_du_moteur, nullptr));
    const TextePtr cache(g_build_filename(g_get_user_cache_dir(), dossier_du_moteur, nullptr));
    const ObjetPtr<WebKitWebsiteDataManager> gestionnaire(webkit_website_data_manager_new(
        "base-data-directory", donnees.get(), "base-cache-directory", cache.get(), nullptr));
    contexte_web_.reset(webkit_web_context_new_with_website_data_manager(gestionnaire.get()));
    // One origin, served from memory by the scheme, one page for the life of the
    // process: no back-forward cache nor large memory cache to keep.
    webkit_web_context_set_cache_model(contexte_web_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    installer_le_schema(contexte_web_.get(), crochets_.servir);
}

WebKitWebView* ApplicationGtk::creer_la_vue_du_pont(const Fenetre& f)
{
    ObjetPtr<WebKitUserContentManager> gestionnaire(webkit_user_content_manager_new());
    const std::string script = crochets_.script_du_pont ? crochets_.script_du_pont(f.jeton) : std::string();
    const char* const permises[] = {"quillmoor://*/*", nullptr};
    const Possede<WebKitUserScript, webkit_user_script_unref> pont(
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, permises, nullptr));
    webkit_user_content_manager_add_script(gestionnaire.get(), pont.get());
    ecouter_le_pont(gestionnaire.get(), f.label);

    const ObjetPtr<WebKitSettings> reglages(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(reglages.get(), configuration_.automatisation ? TRUE : FALSE);
    // The test profile reads the page's console lines on standard output.
    webkit_settings_set_enable_write_console_messages_to_stdout(reglages.get(),
                                                                configuration_.automatisation ? TRUE : FALSE);
    // No script reads the clipboard: what another program copied (a password)
    // is the user's. Copying from the pages still works through their gesture.
    webkit_settings_set_javascript_can_access_clipboard(reglages.get(), FALSE);

    auto* vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_web_.get(),
                                             "user-content-manager", gestionnaire.get(), "settings", reglages.get(),
                                             "is-controlled-by-automation", pilotee_ ? TRUE : FALSE, nullptr));
    brancher_la_navigation(vue);
    return vue;
}

WebKitWebView* ApplicationGtk::creer_une_vue_sans_pont(bool transparente)
{
    // No bridge in these windows: their pages only show themselves. Each has a web
    // process of its own: the splash's goes away with it, while a splash sharing the
    // main view's process (a related view) left its page's memory there, about
    // 15 MiB for the life of the program, to show the door at best a few hundred
    // milliseconds sooner.
    auto* vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_web_.get(), nullptr));
    brancher_la_navigation(vue);
    if (transparente) {
        const GdkRGBA transparent{0, 0, 0, 0};
        webkit_web_view_set_background_color(vue, &transparent);
    }
    return vue;
}

} // namespace quillmoor::plateforme::systeme::gtk

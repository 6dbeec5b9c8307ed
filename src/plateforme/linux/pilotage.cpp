// Automation (test builds): a WebDriver session drives the main page, the only
// one with the bridge.
#include "plateforme/linux/application_gtk_interne.hpp"

#include <cstdlib>

namespace quillmoor::plateforme::systeme::gtk {

void ApplicationGtk::permettre_le_pilotage()
{
    webkit_web_context_set_automation_allowed(contexte_web_.get(), TRUE);
    // WebKitWebDriver starts the program with the address it listens on.
    pilotee_ = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    g_signal_connect(contexte_web_.get(), "automation-started", G_CALLBACK(sur_le_pilotage), this);
}

void ApplicationGtk::sur_le_pilotage(WebKitWebContext*, WebKitAutomationSession* session, gpointer donnees)
{
    const Possede<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), "quillmoor");
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(
        session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
            auto* application = static_cast<ApplicationGtk*>(d);
            const auto f = application->fenetres_.find(application->configuration_.fenetre_principale.label);
            return f == application->fenetres_.end() ? nullptr : f->second.vue;
        }),
        donnees);
}

} // namespace quillmoor::plateforme::systeme::gtk

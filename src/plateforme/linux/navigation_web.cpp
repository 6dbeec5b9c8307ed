// Every navigation of a web view goes through the shell's rule; without one,
// views only ever show the application's own pages.
#include "commun/chronologie.hpp"
#include "plateforme/linux/application_gtk_interne.hpp"

#include <fmt/format.h>

namespace quillmoor::plateforme::systeme::gtk {

void ApplicationGtk::brancher_la_navigation(WebKitWebView* vue)
{
    g_signal_connect(vue, "decide-policy", G_CALLBACK(sur_une_decision), this);
    g_signal_connect(vue, "load-changed", G_CALLBACK(sur_le_chargement), this);
    g_signal_connect(vue, "load-failed", G_CALLBACK(sur_un_echec), this);
}

bool ApplicationGtk::naviguer(WebKitWebView* vue, const DemandeDeNavigation& demande)
{
    // Until the top frames' rule is in place (or when it could not be made),
    // nothing but the application's pages loads anywhere.
    if (!filtre_ && !demande.url.starts_with(racine_des_pages)) {
        return false;
    }
    if (crochets_.navigation) {
        const Fenetre* f = trouver(GTK_WIDGET(vue));
        return crochets_.navigation(f != nullptr ? std::string_view(f->label) : std::string_view(), demande);
    }
    return !demande.nouvelle_fenetre && demande.url.starts_with(racine_des_pages);
}

gboolean ApplicationGtk::sur_une_decision(WebKitWebView* vue, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer donnees)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE; // responses: WebKit's own handling
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const DemandeDeNavigation demande{
        .url = uri != nullptr ? uri : "",
        .nouvelle_fenetre = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        .geste = webkit_navigation_action_is_user_gesture(action) != 0,
    };
    if (static_cast<ApplicationGtk*>(donnees)->naviguer(vue, demande)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// A navigation allowed for a frame inside the page may have been the view's
// own: once it commits, the view's frame is held to its own rule.
void ApplicationGtk::sur_le_chargement(WebKitWebView* vue, WebKitLoadEvent etape, gpointer donnees)
{
    auto* a = static_cast<ApplicationGtk*>(donnees);
    if (etape == WEBKIT_LOAD_FINISHED || etape == WEBKIT_LOAD_COMMITTED) {
        const Fenetre* f = a->trouver(GTK_WIDGET(vue));
        marquer(fmt::format("chargement {} {}", f != nullptr ? f->label : "?",
                            etape == WEBKIT_LOAD_FINISHED ? "fini" : "engage"));
        // A main page that fails never commits, but its load still ends.
        if (!a->principale_partie_ && f != nullptr && f->label == a->configuration_.fenetre_principale.label) {
            a->donner_leurs_vues_aux_fenetres_en_attente();
        }
    }
    if (etape != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(vue);
    if (a->naviguer(vue, DemandeDeNavigation{.url = uri != nullptr ? uri : "", .cadre_principal = true})) {
        return;
    }
    if (const Fenetre* f = a->trouver(GTK_WIDGET(vue)); f != nullptr && !f->accueil.empty()) {
        webkit_web_view_load_uri(vue, f->accueil.c_str());
    }
}

// A top frame's load the rule stopped before it left: the view keeps its page,
// without WebKit's error page in its place, and the shell hears of it as of a
// navigation of the window's own frame.
gboolean ApplicationGtk::sur_un_echec(WebKitWebView* vue, WebKitLoadEvent, gchar* adresse, GError*, gpointer donnees)
{
    auto* a = static_cast<ApplicationGtk*>(donnees);
    const std::string_view url = adresse != nullptr ? adresse : "";
    if (url.starts_with(racine_des_pages)) {
        return FALSE; // the application's own page: WebKit's own handling
    }
    (void)a->naviguer(vue, DemandeDeNavigation{.url = url, .cadre_principal = true});
    return TRUE;
}

} // namespace quillmoor::plateforme::systeme::gtk

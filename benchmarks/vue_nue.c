/* A WebKitGTK view in a window, loading one page, and nothing else: the time
 * and memory reference the shell is compared with.
 * Usage: quillmoor-vue-nue URL          (any address WebKit loads itself)
 *        quillmoor-vue-nue DOSSIER PAGE (the folder served through a secure
 *                                        custom scheme, as the shell serves its pages)
 * Prints "vue-nue premier-script EPOCH_MS" on standard output once the page's
 * DOMContentLoaded fires, that is once its deferred and module scripts have run,
 * and "vue-nue marque EPOCH_MS STEP" at each step of its launch (start, GTK
 * ready, web context, view created, load committed and finished), to set beside
 * the shell's own timeline. With VUE_NUE_CACHEE=1 in the environment the window
 * stays hidden while the page loads, as the shell's main window does behind its
 * splash. With VUE_NUE_CERTIFICAT=FILE the view trusts that server certificate
 * for 127.0.0.1 (the request measurement's local service); the page's
 * window.webkit.messageHandlers.journal lines are printed as "vue-nue journal
 * TEXT". PAGE may carry a query, which reaches the page unchanged. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string.h>

static void marque(const char *nom)
{
    g_print("vue-nue marque %" G_GINT64_FORMAT " %s\n", g_get_real_time() / 1000, nom);
}

static void chargement(WebKitWebView *vue, WebKitLoadEvent etape, gpointer d)
{
    (void)vue;
    (void)d;
    if (etape == WEBKIT_LOAD_COMMITTED) {
        marque("chargement engage");
    } else if (etape == WEBKIT_LOAD_FINISHED) {
        marque("chargement fini");
    }
}

static void fermer(GtkWidget *fenetre, gpointer donnees)
{
    (void)fenetre;
    (void)donnees;
    gtk_main_quit();
}

static const char *type_mime(const char *chemin)
{
    static const struct {
        const char *fin;
        const char *type;
    } types[] = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},     {".svg", "image/svg+xml"},
        {".png", "image/png"},  {".json", "application/json"}, {".woff2", "font/woff2"}, {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},  {".wav", "audio/wav"},
    };
    for (size_t i = 0; i < G_N_ELEMENTS(types); ++i) {
        if (g_str_has_suffix(chemin, types[i].fin)) {
            return types[i].type;
        }
    }
    return "application/octet-stream";
}

/* The folder's files, read on each request like a plain file server; no ".."
 * is ever sent by this benchmark's own pages. */
static void servir(WebKitURISchemeRequest *requete, gpointer dossier)
{
    const char *chemin = webkit_uri_scheme_request_get_path(requete);
    if (chemin == NULL || strcmp(chemin, "/") == 0 || strcmp(chemin, "") == 0) {
        chemin = "/index.html";
    }
    gchar *fichier = g_build_filename((const char *)dossier, chemin, NULL);
    gchar *contenu = NULL;
    gsize taille = 0;
    GError *erreur = NULL;
    if (strstr(chemin, "..") != NULL || !g_file_get_contents(fichier, &contenu, &taille, &erreur)) {
        if (erreur == NULL) {
            erreur = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "introuvable");
        }
        webkit_uri_scheme_request_finish_error(requete, erreur);
        g_error_free(erreur);
        g_free(fichier);
        return;
    }
    GInputStream *flux = g_memory_input_stream_new_from_data(contenu, (gssize)taille, g_free);
    webkit_uri_scheme_request_finish(requete, flux, (gint64)taille, type_mime(chemin));
    g_object_unref(flux);
    g_free(fichier);
}

static void journal(WebKitUserContentManager *gestionnaire, WebKitJavascriptResult *resultat, gpointer d)
{
    (void)gestionnaire;
    (void)d;
    gchar *texte = jsc_value_to_string(webkit_javascript_result_get_js_value(resultat));
    g_print("vue-nue journal %s\n", texte);
    g_free(texte);
}

static void premier_script(WebKitUserContentManager *gestionnaire, WebKitJavascriptResult *resultat, gpointer d)
{
    (void)gestionnaire;
    (void)resultat;
    (void)d;
    g_print("vue-nue premier-script %" G_GINT64_FORMAT "\n", g_get_real_time() / 1000);
}

int main(int argc, char **argv)
{
    marque("debut");
    gtk_init(&argc, &argv);
    marque("gtk pret");
    if (argc != 2 && argc != 3) {
        g_printerr("usage : %s URL | %s DOSSIER PAGE\n", argv[0], argv[0]);
        return 2;
    }
    WebKitWebContext *contexte = webkit_web_context_get_default();
    marque("contexte");
    gchar *adresse = NULL;
    if (argc == 3) {
        webkit_web_context_register_uri_scheme(contexte, "vuenue", servir, g_strdup(argv[1]), g_free);
        WebKitSecurityManager *securite = webkit_web_context_get_security_manager(contexte);
        webkit_security_manager_register_uri_scheme_as_secure(securite, "vuenue");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, "vuenue");
        adresse = g_strdup_printf("vuenue://pages/%s", argv[2]);
    } else {
        adresse = g_strdup(argv[1]);
    }
    const char *certificat = g_getenv("VUE_NUE_CERTIFICAT");
    if (certificat != NULL && *certificat != '\0') {
        GError *erreur = NULL;
        GTlsCertificate *c = g_tls_certificate_new_from_file(certificat, &erreur);
        if (c == NULL) {
            g_printerr("vue-nue : %s : %s\n", certificat, erreur->message);
            return 1;
        }
        webkit_web_context_allow_tls_certificate_for_host(contexte, c, "127.0.0.1");
        g_object_unref(c);
    }
    WebKitUserContentManager *gestionnaire = webkit_user_content_manager_new();
    g_signal_connect(gestionnaire, "script-message-received::journal", G_CALLBACK(journal), NULL);
    webkit_user_content_manager_register_script_message_handler(gestionnaire, "journal");
    g_signal_connect(gestionnaire, "script-message-received::premier", G_CALLBACK(premier_script), NULL);
    webkit_user_content_manager_register_script_message_handler(gestionnaire, "premier");
    WebKitUserScript *script = webkit_user_script_new(
        "document.addEventListener('DOMContentLoaded', () => window.webkit.messageHandlers.premier.postMessage(0));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(gestionnaire, script);
    webkit_user_script_unref(script);

    GtkWidget *fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre), "vue-nue");
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1100, 760);
    GtkWidget *vue = webkit_web_view_new_with_user_content_manager(gestionnaire);
    marque("vue creee");
    g_signal_connect(vue, "load-changed", G_CALLBACK(chargement), NULL);
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(fermer), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vue), adresse);
    g_free(adresse);
    if (g_strcmp0(g_getenv("VUE_NUE_CACHEE"), "1") == 0) {
        gtk_widget_show(vue);
    } else {
        gtk_widget_show_all(fenetre);
    }
    gtk_main();
    return 0;
}

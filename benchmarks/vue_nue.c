/* A WebKitGTK view in a window, loading one address, and nothing else: the
 * memory reference the shell is compared with.
 * Usage: quillmoor-vue-nue URL */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void fermer(GtkWidget *fenetre, gpointer donnees)
{
    (void)fenetre;
    (void)donnees;
    gtk_main_quit();
}

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    if (argc != 2) {
        g_printerr("usage : %s URL\n", argv[0]);
        return 2;
    }
    GtkWidget *fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre), "vue-nue");
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1100, 760);
    GtkWidget *vue = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(fermer), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vue), argv[1]);
    gtk_widget_show_all(fenetre);
    gtk_main();
    return 0;
}

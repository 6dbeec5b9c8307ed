// A launcher's side of a Wayland launch, for the end-to-end scenarios: asks
// the compositor for an activation token, as a launcher (or a browser opening
// a link) does before it starts a program, and prints it on standard output.
// With --fenetre, it is instead another program that takes the focus: it shows
// a window, prints "fenetre montree" once it is mapped, and stays.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

int montrer_une_fenetre()
{
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre), "Autre programme");
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 300, 200);
    // Mapped: the compositor gives a new window the focus (headless, without a
    // keyboard, the window itself never hears of it).
    g_signal_connect(fenetre, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         std::printf("fenetre montree\n");
                         std::fflush(stdout);
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show(fenetre);
    gtk_main();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (gtk_init_check(&argc, &argv) == FALSE) {
        std::fprintf(stderr, "aucun affichage\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--fenetre") == 0) {
        return montrer_une_fenetre();
    }
    GdkAppLaunchContext* contexte = gdk_display_get_app_launch_context(gdk_display_get_default());
    GAppInfo* programme = g_app_info_create_from_commandline("quillmoor", "Quillmoor", G_APP_INFO_CREATE_NONE, nullptr);
    gchar* jeton = g_app_launch_context_get_startup_notify_id(G_APP_LAUNCH_CONTEXT(contexte), programme, nullptr);
    if (jeton == nullptr || *jeton == '\0') {
        std::fprintf(stderr, "le compositeur ne donne aucun jeton\n");
        return 1;
    }
    std::printf("%s\n", jeton);
    g_free(jeton);
    g_object_unref(programme);
    g_object_unref(contexte);
    return 0;
}

/*
 * Turns encoded images into owned pixbuf references, which can then be shared without copying
 * pixels or handed to GTK as the default window icons.
 */
#include "plateforme/linux/icones.hpp"

#include <gtk/gtk.h>

namespace quillmoor::plateforme::systeme {

Icones decoder_les_icones(std::initializer_list<std::span<const std::uint8_t>> fichiers)
{
    Icones icones;
    for (auto octets : fichiers) {
        ObjetPtr<GdkPixbufLoader> lecteur(gdk_pixbuf_loader_new());
        if (gdk_pixbuf_loader_write(lecteur.get(), octets.data(), octets.size(), nullptr) != 0 &&
            gdk_pixbuf_loader_close(lecteur.get(), nullptr) != 0) {
            if (GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(lecteur.get()); image != nullptr) {
                // The loader owns the pixbuf it returns, so our own reference is taken before
                // `lecteur` releases the loader.
                icones.push_back(referencer(image));
            }
        } else {
            // A failed write skips the close above, yet a loader must be closed before its last
            // reference goes.
            gdk_pixbuf_loader_close(lecteur.get(), nullptr);
        }
    }
    return icones;
}

Icones partager(const Icones& icones)
{
    Icones copie;
    copie.reserve(icones.size());
    for (const auto& image : icones) {
        copie.push_back(referencer(image.get()));
    }
    return copie;
}

void donner_aux_fenetres(const Icones& icones)
{
    // GTK takes its own references to the images, and the list stays ours.
    GList* liste = nullptr;
    for (const auto& image : icones) {
        liste = g_list_append(liste, image.get());
    }
    gtk_window_set_default_icon_list(liste);
    // Frees the list nodes only; the images still belong to `icones`.
    g_list_free(liste);
}

} // namespace quillmoor::plateforme::systeme

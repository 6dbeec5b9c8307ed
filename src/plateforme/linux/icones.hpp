#pragma once

#include "plateforme/linux/glib_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace quillmoor::plateforme::systeme {

// One image of the application per size, as GTK takes them for windows.
using Icones = std::vector<ObjetPtr<GdkPixbuf>>;

// Decodes image files (PNG); one that cannot be decoded is left out.
[[nodiscard]] Icones decoder_les_icones(std::initializer_list<std::span<const std::uint8_t>> fichiers);

// New references to the same images, for a second holder.
[[nodiscard]] Icones partager(const Icones& icones);

// Every window without an icon of its own shows these.
void donner_aux_fenetres(const Icones& icones);

} // namespace quillmoor::plateforme::systeme

#pragma once

// Owning wrappers for the handles the back end holds: GLib's and GIO's by name
// below, any other C library's through Possede with its own free function.
#include <gio/gio.h>
#include <glib-object.h>

#include <memory>

namespace quillmoor::plateforme::systeme {

template <auto liberer> struct Liberateur {
    template <class T> void operator()(T* p) const noexcept { liberer(p); }
};
// A handle freed by `liberer` when its owner goes.
template <class T, auto liberer> using Possede = std::unique_ptr<T, Liberateur<liberer>>;

template <class T> using ObjetPtr = Possede<T, g_object_unref>;
using ErreurPtr = Possede<GError, g_error_free>;
using TextePtr = Possede<gchar, g_free>;
using OctetsPtr = Possede<GBytes, g_bytes_unref>;
using VariantPtr = Possede<GVariant, g_variant_unref>;
using FichierDeClesPtr = Possede<GKeyFile, g_key_file_free>;
using NoeudPtr = Possede<GDBusNodeInfo, g_dbus_node_info_unref>;

// Takes a new reference (for objects handed to us without one).
template <class T> ObjetPtr<T> referencer(T* p)
{
    return ObjetPtr<T>(static_cast<T*>(g_object_ref(p)));
}

} // namespace quillmoor::plateforme::systeme

#pragma once

// Owning wrappers for GLib/GObject handles.
#include <glib-object.h>

#include <memory>

namespace quillmoor::plateforme::systeme {

struct LibererObjet {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T> using ObjetPtr = std::unique_ptr<T, LibererObjet>;

struct LibererErreur {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErreurPtr = std::unique_ptr<GError, LibererErreur>;

struct LibererTexte {
    void operator()(gchar* t) const { g_free(t); }
};
using TextePtr = std::unique_ptr<gchar, LibererTexte>;

struct LibererOctets {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using OctetsPtr = std::unique_ptr<GBytes, LibererOctets>;

// Takes a new reference (for objects handed to us without one).
template <class T> ObjetPtr<T> referencer(T* p)
{
    return ObjetPtr<T>(static_cast<T*>(g_object_ref(p)));
}

} // namespace quillmoor::plateforme::systeme

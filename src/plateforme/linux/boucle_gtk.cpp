// The event loop seam: work handed to GLib's default main context.
#include "plateforme/linux/application_gtk_interne.hpp"

#include <algorithm>
#include <cstdint>

namespace quillmoor::plateforme::systeme::gtk {

void ApplicationGtk::sur_la_boucle(std::function<void()> travail)
{
    // GLib carries a single pointer, so the work moves to the heap and the source takes it over;
    // the destroy callback deletes it once the source goes, whether it ran or not.
    auto tache = std::make_unique<std::function<void()>>(std::move(travail));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
            (*static_cast<std::function<void()>*>(d))();
            return G_SOURCE_REMOVE;
        },
        tache.release(),
        [](gpointer d) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(d)); });
}

void ApplicationGtk::apres(std::chrono::milliseconds delai, std::function<void()> travail)
{
    auto tache = std::make_unique<std::function<void()>>(std::move(travail));
    // A negative delay becomes 0, and one past G_MAXUINT is cut to it: 4294967296 ms cast straight
    // to a 32-bit guint would wrap to 0 and fire at once.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::clamp<std::int64_t>(delai.count(), 0, G_MAXUINT)),
        [](gpointer d) -> gboolean {
            (*static_cast<std::function<void()>*>(d))();
            return G_SOURCE_REMOVE;
        },
        tache.release(),
        [](gpointer d) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(d)); });
}

} // namespace quillmoor::plateforme::systeme::gtk

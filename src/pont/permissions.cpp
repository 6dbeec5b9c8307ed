/*
 * Decides which platform commands a window's page may call, against a fixed table of groups and
 * operations. The command name is split at its colon, the first half picks a group and the second
 * must be one of its operations. Whatever is not listed is refused, so a new platform command
 * stays out of the page's reach until it is added to the table.
 */
#include "pont/permissions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace quillmoor::pont {
namespace {

struct Groupe {
    std::string_view nom;
    // An initializer_list only points at its elements. Here they last as long as the table whose
    // braces create them; assigning a braced list to this field later would leave it dangling.
    std::initializer_list<std::string_view> operations;
};

// Notifications and starting with the system are deliberately absent: the page
// reaches them only through the shell's own commands.
const std::array<Groupe, 15> permissions_de_la_page{{
    {"app",
     {"version", "identifier", "bundle_type", "framework_version", "listen", "unlisten", "supports_multiple_windows"}},
    {"deep-link", {"get_current"}},
    {"event", {"listen", "unlisten", "emit", "emit_to"}},
    {"http", {"fetch", "fetch_cancel", "fetch_read_body", "fetch_cancel_body"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "set_as_window_menu",
      "text", "set_text", "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon"}},
    {"path", {"resolve", "join", "normalize", "dirname", "basename", "extname", "resolve_directory", "is_absolute"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"opener", {"open_url"}},
    {"tray",
     {"get_by_id", "remove_by_id", "set_icon", "set_menu", "set_title", "set_tooltip", "set_visible",
      "set_show_menu_on_left_click"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
    // The diagnostic report: read it, hand it over, show the journal's folder.
    {"support", {"diagnostic", "copy_report", "save_report", "open_journal_folder"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window",
     {"list", "monitors", "state", "show", "hide", "set_focus", "minimize", "unminimize", "toggle_maximize", "close",
      "start_dragging"}},
}};

} // namespace

bool commande_permise(std::string_view label, std::string_view commande)
{
    if (label != "main" && label != "tray-panel") {
        return false;
    }
    // The first colon splits the name: "window:show" gives "window" and "show". "a:b:c" would give
    // "a" and "b:c", which matches nothing, since no listed operation holds a colon.
    const auto deux_points = commande.find(':');
    if (deux_points == std::string_view::npos) {
        return false;
    }
    const std::string_view groupe = commande.substr(0, deux_points);
    const std::string_view operation = commande.substr(deux_points + 1);
    const auto g = std::ranges::find(permissions_de_la_page, groupe, &Groupe::nom);
    // The group test must stay on the left, because `g` cannot be dereferenced at the end of the
    // table. "opener:close" fails even though "resources" and "window" both list "close".
    return g != permissions_de_la_page.end() && std::ranges::find(g->operations, operation) != g->operations.end();
}

} // namespace quillmoor::pont

#pragma once

#include "plateforme/notifications.hpp"
#include "plateforme/plateau.hpp"

#include <windows.h>

#include <memory>

namespace quillmoor::plateforme::systeme {

// What the shell and this process share: the class of the hidden window that
// owns the icons, and the message the shell sends it about them. The icons are
// numbered 1, 2, … in the order they were made. With NOTIFYICON_VERSION_4 (asked
// of the shell for each icon) LOWORD(lParam) is the event, HIWORD(lParam) the
// icon's number and wParam the point on the screen; a shell that refuses that
// version sends the number in wParam and the mouse message in lParam.
inline constexpr const wchar_t* classe_de_la_fenetre_du_plateau = L"QuillmoorPlateau";
inline constexpr UINT message_du_plateau = WM_APP + 1;

// The process's icons in the shell's notification area (Shell_NotifyIconW) and
// the notifications shown as balloons on them. Both work through one hidden
// top-level window, made on the event-loop thread at the first call that needs
// it and served by that thread's message loop. It is top level, not
// message-only, so that Explorer's "TaskbarCreated" broadcast reaches it: the
// icons are added again when Explorer starts anew.
//
// Every icon shows `image` (copied here; none given: the system's application
// icon). A left click (NIN_SELECT, or NIN_KEYSELECT from the keyboard) calls
// `clic_gauche`; a right click (WM_CONTEXTMENU) opens the icon's menu where the
// shell says, and a chosen item calls `element_choisi`. The tooltip is cut to
// the shell's 127 units. Errors:
//   "icone du plateau impossible : {raison}", "icone de plateau introuvable : {id}",
//   "menu du plateau impossible : {raison}", "notification impossible : {raison}".
//
// A notification shows on the first icon made, its title and text cut to the
// shell's 63 and 255 units; invalid UTF-8 is refused. `fin` runs from the
// window's message queue, never within `notifier`; those still waiting when the
// zone goes are dropped.
struct ZoneDeNotification {
    std::unique_ptr<Plateau> plateau;
    std::unique_ptr<Notifications> notifications;
};

[[nodiscard]] ZoneDeNotification creer_zone_de_notification(HICON image = nullptr);

} // namespace quillmoor::plateforme::systeme

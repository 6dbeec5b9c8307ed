#!/usr/bin/env bash
# Runs a command inside its own desktop session, so that back-end tests meet the
# real components without touching the user's: a private D-Bus session bus,
# gnome-keyring (Secret Service) unlocked with an empty password, an Xvfb display
# with dunst as the notification server, and fresh home and XDG folders.
# Usage: avec_session.sh COMMAND [ARGUMENTS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 commande [arguments...]" >&2; exit 2; }

if [ -z "${QUILLMOOR_SESSION_PRIVEE:-}" ]; then
  travail=$(mktemp -d /tmp/quillmoor-session.XXXXXX)
  trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$travail"' EXIT
  export HOME="$travail/home" XDG_CONFIG_HOME="$travail/config" XDG_DATA_HOME="$travail/data" \
         XDG_CACHE_HOME="$travail/cache" XDG_RUNTIME_DIR="$travail/run"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset APPDATA DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN
  # Web processes can outlive a test program that ends while its views start;
  # one writing its shader cache then would keep the folder from going.
  export MESA_SHADER_CACHE_DISABLE=true
  # dunst needs a display; Xvfb reports its number once it accepts clients.
  mkfifo "$travail/affichage"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$travail/affichage" >/dev/null 2>&1 &
  read -r numero <"$travail/affichage"
  exec 3>&-
  export DISPLAY=":$numero"
  unset WAYLAND_DISPLAY
  export QUILLMOOR_SESSION_PRIVEE="$travail"
  set +e
  dbus-run-session -- "$0" "$@"
  statut=$?
  set -e
  exit $statut
fi

travail="$QUILLMOOR_SESSION_PRIVEE"
# The empty password on standard input creates and unlocks the login keyring,
# which becomes the default collection.
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)"
export GNOME_KEYRING_CONTROL

dunst >"$travail/dunst.log" 2>&1 &
dunst_pid=$!
# The keyring daemon leaves by itself when the session bus closes.
trap 'kill "$dunst_pid" 2>/dev/null || true' EXIT

# Both services answer on the bus before the tests start.
attendre_le_nom() {
  local essais=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.GetNameOwner "string:$1" >/dev/null 2>&1; do
    essais=$((essais + 1))
    [ $essais -lt 300 ] || { echo "$1 absent du bus de session" >&2; cat "$travail/dunst.log" >&2; exit 1; }
    sleep 0.1
  done
}
attendre_le_nom org.freedesktop.Notifications
attendre_le_nom org.freedesktop.secrets

set +e
"$@"
statut=$?
set -e
exit $statut

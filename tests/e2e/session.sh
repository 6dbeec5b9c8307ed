#!/usr/bin/env bash
# Runs one end-to-end scenario under its own Xvfb display with openbox, inside a
# private D-Bus session, with home and XDG folders of its own.
# With QUILLMOOR_E2E_COMPOSITEUR=sway or mutter, under a headless Wayland
# compositor instead, the program a native Wayland client (GDK_BACKEND=wayland,
# no DISPLAY, so no XWayland either); QUILLMOOR_E2E_ECHELLE sets its output's
# scale (1 by default).
# Usage: session.sh SCENARIO.sh PATH/TO/quillmoor
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 scenario.sh quillmoor" >&2; exit 2; }
scenario=$(readlink -f "$1")
programme=$(readlink -f "$2")
ici=$(cd "$(dirname "$0")" && pwd)

travail=$(mktemp -d /tmp/quillmoor-e2e.XXXXXX)
compositeur=""
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$travail" $compositeur 2>/dev/null || true' EXIT
export HOME="$travail/home" XDG_CONFIG_HOME="$travail/config" XDG_DATA_HOME="$travail/data" \
       XDG_CACHE_HOME="$travail/cache" XDG_RUNTIME_DIR="$travail/run" XDG_STATE_HOME="$travail/state"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QUILLMOOR_E2E_TRAVAIL="$travail"

case ${QUILLMOOR_E2E_COMPOSITEUR:-} in
"")
  mkfifo "$travail/affichage"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$travail/affichage" >/dev/null 2>&1 &
  read -r numero <"$travail/affichage"
  export DISPLAY=":$numero"
  openbox >/dev/null 2>&1 &
  ;;
sway | mutter)
  # The compositor's own runtime folder, outside the scenario's (which only
  # this user may enter): sway refuses to run as root, so as root it runs as
  # nobody, who must own its folder.
  compositeur=$(mktemp -d /tmp/quillmoor-wayland.XXXXXX)
  source "$ici/compositeurs.sh"
  demarrer_le_compositeur "$QUILLMOOR_E2E_COMPOSITEUR" "$compositeur" "${QUILLMOOR_E2E_ECHELLE:-1}" \
    "$travail/compositeur.log" || { tail -n 20 "$travail/compositeur.log" >&2; exit 1; }
  unset DISPLAY
  export GDK_BACKEND=wayland
  ;;
*) echo "compositeur inconnu : $QUILLMOOR_E2E_COMPOSITEUR" >&2; exit 2 ;;
esac
# No scenario reaches for releases unless it is about them (maj.sh unsets it).
export QUILLMOOR_SANS_MAJ_AU_LANCEMENT=
# The bus's own chatter stays out of the report.
dbus-run-session -- bash "$scenario" "$programme" 2> >(grep -v -E '^dbus-daemon|^$' >&2)

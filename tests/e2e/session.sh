#!/usr/bin/env bash
# Runs one end-to-end scenario under its own Xvfb display with openbox, inside a
# private D-Bus session, with home and XDG folders of its own.
# Usage: session.sh SCENARIO.sh PATH/TO/quillmoor
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 scenario.sh quillmoor" >&2; exit 2; }
scenario=$(readlink -f "$1")
programme=$(readlink -f "$2")

travail=$(mktemp -d /tmp/quillmoor-e2e.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$travail" 2>/dev/null || true' EXIT
mkfifo "$travail/affichage"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$travail/affichage" >/dev/null 2>&1 &
read -r numero <"$travail/affichage"
export DISPLAY=":$numero"
export HOME="$travail/home" XDG_CONFIG_HOME="$travail/config" XDG_DATA_HOME="$travail/data" \
       XDG_CACHE_HOME="$travail/cache" XDG_RUNTIME_DIR="$travail/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
export QUILLMOOR_E2E_TRAVAIL="$travail"
# No scenario reaches for releases unless it is about them (maj.sh unsets it).
export QUILLMOOR_SANS_MAJ_AU_LANCEMENT=
# The bus's own chatter stays out of the report.
dbus-run-session -- bash "$scenario" "$programme" 2> >(grep -v -E '^dbus-daemon|^$' >&2)

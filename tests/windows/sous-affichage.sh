#!/usr/bin/env bash
# Runs a Windows program under wine in a display of its own (an Xvfb that picks
# a free display number itself, so that tests started together never race for
# one), in the wine prefix QUILLMOOR_WINEPREFIX. That prefix's wine server and
# explorer are bound to the display they started on: one left from an earlier
# run outlives its Xvfb, and the next run's windows and notification area go to
# a display that no longer exists. The server is ended before the program, and
# after it, while its display still exists.
# Usage: tests/windows/sous-affichage.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
: "${QUILLMOOR_WINEPREFIX:?a wine prefix for this display alone}"
travail=$(mktemp -d /tmp/quillmoor-affichage.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$travail"' EXIT
"$racine/scripts/sous-wine.sh" --arreter
mkfifo "$travail/affichage"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$travail/affichage" >/dev/null 2>&1 &
read -r numero <"$travail/affichage"
export DISPLAY=":$numero"
"$racine/scripts/sous-wine.sh" "$@"
statut=$?
"$racine/scripts/sous-wine.sh" --arreter
exit $statut

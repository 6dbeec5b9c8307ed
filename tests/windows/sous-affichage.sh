#!/usr/bin/env bash
# Runs a Windows program under wine in a display of its own (xvfb-run), in the
# wine prefix QUILLMOOR_WINEPREFIX. That prefix's wine server and explorer are
# bound to the display they started on: one left from an earlier run outlives
# its Xvfb, and the next run's windows and notification area go to a display
# that no longer exists. The server is ended before the program, and after it.
# Usage: tests/windows/sous-affichage.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
: "${QUILLMOOR_WINEPREFIX:?a wine prefix for this display alone}"
"$racine/scripts/sous-wine.sh" --arreter
xvfb-run -a "$racine/scripts/sous-wine.sh" "$@"
statut=$?
"$racine/scripts/sous-wine.sh" --arreter
exit $statut

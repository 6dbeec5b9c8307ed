#!/usr/bin/env bash
# Runs a Windows program under Debian's wine64, in a wine prefix of its own
# (QUILLMOOR_WINEPREFIX, default build/windows/wine), made once on first use.
# Usage: scripts/sous-wine.sh PROGRAM.exe [ARGUMENTS...]
#        scripts/sous-wine.sh --arreter   (ends the prefix's wine server and its programs)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${QUILLMOOR_WINEPREFIX:-$racine/build/windows/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
serveur=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ "${1:-}" = --arreter ]; then
  [ -d "$WINEPREFIX" ] && "$serveur" -k 2>/dev/null || true
  exit 0
fi
mkdir -p "$(dirname "$WINEPREFIX")"
# Two tests may start together: one makes the prefix, the other waits for it.
exec 9>"$WINEPREFIX.verrou"
flock 9
if [ ! -f "$WINEPREFIX/.pret" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  touch "$WINEPREFIX/.pret"
fi
# One server kept for a minute past its last program: each test is a process of its
# own, and a server started for each would cost seconds apiece. The server and the
# prefix's own services (started by the first program) outlive this script: they
# must not hold its output open, or whoever reads it (CTest) waits for them.
"$serveur" -p60 </dev/null >/dev/null 2>&1 || true
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
flock -u 9
exec 9>&-
exec "$wine" "$@"

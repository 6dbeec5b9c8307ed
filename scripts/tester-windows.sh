#!/usr/bin/env bash
# The Windows step of CI (scripts/tester.sh runs it last): the logic, its unit
# tests and the Windows back ends cross-built with mingw-w64 and run under wine.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

scripts/installer-dependances.sh --windows

# The logic, its unit tests and the Windows back ends cross-built for Windows and run
# under wine. The libraries Debian has no Windows build of are built once from its
# source packages and kept in ~/.cache/quillmoor/windows-deps.
windows() {
  scripts/dependances-windows.sh &&
    cmake --preset windows >/dev/null &&
    cmake --build --preset windows -j"${QUILLMOOR_COEURS:-$(nproc)}" &&
    ctest --preset windows -j"${QUILLMOOR_COEURS:-$(nproc)}"
}
debut=$(date +%s)
if ! windows; then
  scripts/sous-wine.sh --arreter
  echo "[tester] l'etape Windows (construction croisee mingw-w64, tests sous wine) a echoue" >&2
  exit 1
fi
scripts/sous-wine.sh --arreter
echo "[tester] etape Windows : $(($(date +%s) - debut)) s"

#!/usr/bin/env bash
# clang-tidy over the program's sources, with the checks of .clang-tidy.
# clang-tidy 19: the C++23 library of GCC 12 is beyond clang 14; Debian's Asio
# recognises clang's coroutines only through its own macros. Uses the test
# profile's compilation database (configured here when missing).
# Usage: scripts/tidy.sh [files or folders under src/, all of src/ by default]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
command -v run-clang-tidy-19 >/dev/null || {
  echo "[tidy] run-clang-tidy-19 introuvable : apt-get install clang-tidy-19" >&2
  exit 2
}
# Every core, or those CI hands out.
coeurs=${QUILLMOOR_COEURS:-$(nproc)}
[ -f build/test/compile_commands.json ] || cmake --preset test >/dev/null
# The generated headers the sources include.
cmake --build build/test --target quillmoor_pages -j"$coeurs" >/dev/null
[ $# -gt 0 ] || set -- "$racine/src/"
statut=0
sortie=$(run-clang-tidy-19 -p build/test -j"$coeurs" -quiet \
  -extra-arg=-DASIO_HAS_CO_AWAIT=1 -extra-arg=-DASIO_HAS_STD_COROUTINE=1 "$@" 2>&1) || statut=$?
avertissements=$(printf '%s\n' "$sortie" | grep -E '^/.*: (warning|error):' | sort -u || true)
if [ -n "$avertissements" ]; then
  printf '%s\n' "$avertissements"
  exit 1
fi
# A run that failed without a finding (no file matched, a tool error) is no clean bill.
if [ "$statut" -ne 0 ]; then
  printf '%s\n' "$sortie" | tail -n 20 >&2
  exit "$statut"
fi
echo "clang-tidy : rien a signaler"

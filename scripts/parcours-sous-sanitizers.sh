#!/usr/bin/env bash
# The end-to-end journeys (X11 and Wayland) against the program built under
# AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset). A process
# of the program that dies leaves its core dump in build/asan/cores/, and a
# symbolized backtrace of every thread is printed: the sanitizers print their
# own report first, then abort, so that the core exists.
# Usage: scripts/parcours-sous-sanitizers.sh (after `cmake --preset asan`)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
construction=build/asan
coeurs=$construction/cores
mkdir -p "$coeurs"

cmake --build --preset asan-parcours -j"${QUILLMOOR_COEURS:-$(nproc)}"

# Leaks are the unit tests' business: the program ends with _Exit, past the
# leak check, and its libraries' caches would only be noise.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:disable_coredump=0:handle_abort=1:handle_sigill=1:handle_sigfpe=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1:suppressions=$racine/tests/ubsan.supp"
# Without one, the runtime symbolizes by itself (function, file and line).
symboliseur=$(command -v llvm-symbolizer || command -v llvm-symbolizer-19 || true)
[ -z "$symboliseur" ] || export ASAN_SYMBOLIZER_PATH=$symboliseur
ulimit -c unlimited 2>/dev/null || echo "[sanitizers] coeurs limites par le systeme : $(ulimit -c)" >&2
# The program is started from the tests' folder; where the kernel writes its
# core (core_pattern) is the machine's setting: a relative pattern lands there.
motif=$(cat /proc/sys/kernel/core_pattern 2>/dev/null || echo core)
case $motif in
/* | \|*) echo "[sanitizers] core_pattern vaut $motif : les coeurs vont ou le systeme le dit" >&2 ;;
esac
dossier_des_tests=$construction/tests
find "$dossier_des_tests" -maxdepth 1 -name 'core*' -type f -delete

set +e
ctest --preset asan-parcours
statut=$?
set -e

for coeur in $(find "$dossier_des_tests" -maxdepth 1 -name 'core*' -type f); do
  garde="$coeurs/$(basename "$coeur").$(date +%s)"
  mv "$coeur" "$garde"
  echo "[sanitizers] un processus du programme est mort : $garde" >&2
  # The program, or a helper of the scenarios: the core names what it ran.
  executable=$(file -b "$garde" | sed -n "s/.*execfn: '\([^']*\)'.*/\1/p")
  case $executable in "" | /*) ;; *) executable=$dossier_des_tests/$executable ;; esac
  [ -x "${executable:-}" ] || executable=$construction/quillmoor
  gdb -batch -nx -ex 'set pagination off' -ex 'info sharedlibrary' -ex 'thread apply all bt full' \
    "$executable" "$garde" 2>&1 | grep -v '^\[New LWP' >&2 || true
  # A web view's process maps gigabytes it never touches: the core is mostly
  # zeros, and kept compressed.
  gzip -1 "$garde" || true
  statut=1
done
exit $statut

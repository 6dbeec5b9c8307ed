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

cmake --build --preset asan-parcours -j2

# Leaks are the unit tests' business: the program ends with _Exit, past the
# leak check, and its libraries' caches would only be noise.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:disable_coredump=0:handle_abort=1:handle_sigill=1:handle_sigfpe=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1:suppressions=$racine/tests/ubsan.supp"
ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer || true)
export ASAN_SYMBOLIZER_PATH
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
  gdb -batch -nx -ex 'set pagination off' -ex 'info sharedlibrary' -ex 'thread apply all bt full' \
    "$construction/quillmoor" "$garde" 2>&1 | grep -v '^\[New LWP' >&2 || true
  statut=1
done
exit $statut

#!/usr/bin/env bash
# Installs what is needed, builds the test profile and runs every test: the pages'
# tests, then the unit, back-end and end-to-end tests through CTest; then the same
# under the sanitizers (the journeys and ThreadSanitizer too), the fuzzers, and the
# Windows build under wine.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

scripts/installer-dependances.sh

# Every core the machine has; and objects compiled in another clone of the
# tree (a developer's, the previous CI run's) come from ccache.
coeurs=$(nproc)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$racine")} CCACHE_NOHASHDIR=1
export QUILLMOOR_COEURS=$coeurs

# The C++ keeps its one format, and the folders their layering.
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror
python3 scripts/couches.py >/dev/null

(cd status-app && npm test --silent)

cmake --preset test >/dev/null
cmake --build --preset test -j"$coeurs"
# clang-tidy over the program's sources, on the test build's compilation database.
scripts/tidy.sh
ctest --preset test -j"$coeurs"

# The unit and back-end tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the preset leaves out the desktop sessions, the pages, the packages, and the 64 MiB
# download whose 2-second budget the sanitizers' slowdown can exceed).
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$coeurs"
ctest --preset asan -j"$coeurs"
# The journeys, X11 and Wayland, against that build of the program (only the
# program and its helpers are built on top): a process of the program that
# dies leaves its core in build/asan/cores/ and its backtrace in the output.
scripts/parcours-sous-sanitizers.sh

# The logic and back-end tests under ThreadSanitizer (the same tests as asan's).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$coeurs"
ctest --preset tsan -j"$coeurs"

# Every reader of outside input under libFuzzer, 15 seconds each.
scripts/fuzz.sh 15

# The logic and the Windows back ends, cross-built with mingw-w64 and run under wine.
scripts/tester-windows.sh

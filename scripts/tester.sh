#!/usr/bin/env bash
# Installs what is needed, builds the test profile and runs every test: the pages'
# tests, then the unit, back-end and end-to-end tests through CTest.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

scripts/installer-dependances.sh

(cd status-app && npm test --silent)

cmake --preset test >/dev/null
cmake --build --preset test -j2
ctest --preset test

#!/bin/sh
# Checks the C++ Discord test peer once against an independent client, the npm
# discord-rpc package, installed in a work folder of the build (never in the
# source tree). Exit status 77 (CTest: skipped) when node or the package cannot
# be had.
#   verifier.sh <quillmoor-pair-discord> <work folder>
set -eu
outil=$1
travail=$2
ici=$(cd "$(dirname "$0")" && pwd)

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "SKIP: node et npm sont necessaires pour verifier le pair Discord contre discord-rpc" >&2
  exit 77
fi
mkdir -p "$travail"
cp "$ici/verifier.js" "$travail/"
if ! cmp -s "$ici/package-lock.json" "$travail/package-lock.json" || [ ! -d "$travail/node_modules/discord-rpc" ]; then
  cp "$ici/package.json" "$ici/package-lock.json" "$travail/"
  # Not `npm ci`: the lock cannot hold discord-rpc's optional dependency, fetched
  # from GitHub (unreachable here) and only of use for Windows URL schemes.
  if ! (cd "$travail" && npm install --omit=optional --no-audit --no-fund --ignore-scripts >npm.log 2>&1); then
    echo "SKIP: le paquet npm discord-rpc ne s'installe pas (voir $travail/npm.log)" >&2
    rm -f "$travail/package-lock.json" # try again next time
    exit 77
  fi
fi
exec node "$travail/verifier.js" "$outil"

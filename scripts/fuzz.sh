#!/usr/bin/env bash
# Fuzzes every reader of outside input: builds the libFuzzer targets (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer) in build/fuzz, replays each
# committed corpus once, then runs each target for a bounded time from a copy of
# its corpus, so the repository is never written. Any crash fails the run; its
# input is kept under build/fuzz/crashes/<target>/ and the target's output in
# build/fuzz/journaux/.
#
# Usage: scripts/fuzz.sh [seconds per target, 20 by default]
set -euo pipefail
secondes=${1:-20}
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=$racine/build/fuzz
corpus=$racine/tests/fuzz/corpus
clang=${QUILLMOOR_CLANG:-clang++-19}

cmake -S "$racine" -B "$construction" -G "Unix Makefiles" \
  -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DQUILLMOOR_TESTS=OFF -DQUILLMOOR_FUZZ=ON >/dev/null
cmake --build "$construction" --target quillmoor-fuzz -j"${QUILLMOOR_COEURS:-$(nproc)}"

# The committed inputs first: crashes found earlier stay fixed.
ctest --test-dir "$construction/tests/fuzz" --output-on-failure -j"${QUILLMOOR_COEURS:-$(nproc)}"

# Stack traces with names, from the symbolizer of the same LLVM.
version_llvm=$("$clang" -dumpversion | cut -d. -f1)
if [ -x "/usr/lib/llvm-$version_llvm/bin/llvm-symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-$version_llvm/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
mkdir -p "$construction/crashes" "$construction/journaux"
echecs=()
for cible in "$construction"/fuzz/quillmoor-fuzz-*; do
  nom=${cible##*/quillmoor-fuzz-}
  # Archives are compressed: a few kilobytes of gzip unpack to far more.
  case $nom in
    paquet) longueur=65536 ;;
    *) longueur=8192 ;;
  esac
  mkdir -p "$travail/$nom" "$construction/crashes/$nom"
  cp -R "$corpus/$nom/." "$travail/$nom/"
  journal=$construction/journaux/$nom.log
  if "$cible" "$travail/$nom" -max_total_time="$secondes" -max_len="$longueur" -rss_limit_mb=2048 -timeout=30 \
      -artifact_prefix="$construction/crashes/$nom/" >"$journal" 2>&1; then
    echo "fuzz $nom : $(grep -Eo '#[0-9]+[[:space:]]+DONE.*' "$journal" | tail -1)"
  else
    echo "fuzz $nom : ECHEC (journal : $journal)" >&2
    tail -n 60 "$journal" >&2
    echecs+=("$nom")
  fi
done

if [ ${#echecs[@]} -gt 0 ]; then
  echo "fuzz : entrees fautives sous $construction/crashes/ pour : ${echecs[*]}" >&2
  exit 1
fi

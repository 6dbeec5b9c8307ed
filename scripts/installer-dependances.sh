#!/usr/bin/env bash
# Installs the Debian packages and npm dependencies one use of the sources needs.
# Safe to run again; asks for nothing (and needs no sudo) when all are present,
# and waits for another package operation to end instead of failing.
#
# Usage: scripts/installer-dependances.sh [--construire | --windows] [--lister]
#   (none)        everything: build, packaging, tests, measurements, fuzzing (CI)
#   --construire  only what building and installing the program needs
#                 (scripts/installer-pour-moi.sh)
#   --windows     everything, plus the Windows cross-build and wine
#   --lister      prints the packages of that choice, one a line, and installs nothing
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)

construire=(
  # build
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libdbusmenu-glib-dev
  libasio-dev libcurl4-openssl-dev libarchive-dev libsodium-dev nlohmann-json3-dev libfmt-dev
  # pages
  nodejs
  # desktop registration of the installed program
  desktop-file-utils xdg-utils
)
paquets=(
  "${construire[@]}"
  ccache curl clang-format
  # packaging (CPack's DEB generator uses file and dpkg-shlibdeps; its RPM one rpmbuild)
  dpkg-dev file appstream lintian rpm rpmlint
  # tests
  libgtest-dev libgmock-dev googletest libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev openssl
  python3 nghttp2-server libsecret-tools minisign xvfb xauth dbus dbus-x11 gnome-keyring dunst webkit2gtk-driver openbox xdotool wmctrl x11-utils xclip imagemagick chromium
  # the headless Wayland sessions of the end-to-end tests (tests/e2e/compositeurs.sh)
  sway grim mutter wtype
  # the backtraces of a process of the program that dies under the sanitizers
  # (scripts/parcours-sous-sanitizers.sh)
  gdb
  # measurements (scripts/mesurer.sh)
  libbenchmark-dev
  # fuzzing: libFuzzer, the sanitizer runtimes and the symbolizer of clang 19 (clang 14
  # and 16 lack the concepts level libstdc++ 12 asks before it offers std::expected)
  clang-19 libfuzzer-19-dev libclang-rt-19-dev llvm-19
  # static analysis (scripts/tidy.sh)
  clang-tidy-19
)
# With --windows, what the Windows cross-build and its tests under wine need too
# (scripts/dependances-windows.sh builds from Debian's source packages what has no
# mingw-w64 package, hence the deb-src entry).
windows=false
lister=false
while [ $# -gt 0 ]; do
  case "$1" in
    --windows)
      windows=true
      # nsis: the per-user installer (makensis and its 64-bit stubs).
      paquets+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 autoconf automake libtool nsis) ;;
    --construire) paquets=("${construire[@]}") ;;
    --lister) lister=true ;;
    *) echo "usage: $0 [--construire | --windows] [--lister]" >&2; exit 2 ;;
  esac
  shift
done
if $lister; then
  printf '%s\n' "${paquets[@]}"
  exit 0
fi

sudo_si_besoin() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

manquants=()
for p in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
done
# The Windows libraries are built from Debian's source packages: apt needs their index.
mise_a_jour=false
if $windows && ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  sudo_si_besoin tee /etc/apt/sources.list.d/quillmoor-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  mise_a_jour=true
fi
# Another package operation (an unattended upgrade, a software centre) holds the
# lock: apt waits up to 10 minutes for it rather than failing at once.
attente=(-o DPkg::Lock::Timeout=600)
if [ ${#manquants[@]} -eq 0 ] && $mise_a_jour; then
  sudo_si_besoin apt-get "${attente[@]}" update -qq
fi
if [ ${#manquants[@]} -gt 0 ]; then
  echo "Installation des paquets Debian : ${manquants[*]}"
  sudo_si_besoin apt-get "${attente[@]}" update -qq
  sudo_si_besoin env DEBIAN_FRONTEND=noninteractive apt-get "${attente[@]}" install -y -qq --no-install-recommends \
    "${manquants[@]}"
fi

# Vite needs Node.js 20.19 or later.
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "Node.js $(node --version) est trop ancien : il faut Node.js 20.19 ou plus recent (paquet nodejs)." >&2
  exit 1
fi

cd "$racine/status-app"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

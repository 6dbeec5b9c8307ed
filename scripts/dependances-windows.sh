#!/usr/bin/env bash
# Cross-builds for Windows (mingw-w64, posix threads) the libraries the build needs
# that Debian ships no Windows build of: libsodium, libarchive and GoogleTest, from
# Debian's own source packages. The header-only libraries (nlohmann-json, Asio, fmt)
# and zlib (libz-mingw-w64-dev) are Debian's as they are, linked into the prefix.
# Usage: scripts/dependances-windows.sh [PREFIX]  (default: ~/.cache/quillmoor/windows-deps,
# outside the work tree so that a fresh clone on the same machine finds it)
# What was built is kept: a second run with the same package versions does nothing.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
prefixe=${1:-$HOME/.cache/quillmoor/windows-deps}
hote=x86_64-w64-mingw32
paquets=(libsodium libarchive googletest)
"$racine/scripts/installer-dependances.sh" --windows

# The WebView2 SDK (headers, WebView2Loader.dll) from NuGet, by the ordinary
# client: a restore of cmake/webview2/sdk-webview2.csproj, which pins the version,
# into a packages folder of its own beside this prefix. The project is restored
# from a copy, so that no build output lands in the work tree.
sdk_webview2=${QUILLMOOR_SDK_WEBVIEW2:-$(dirname "$prefixe")/webview2-sdk}
version_webview2=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([0-9.]*\)".*/\1/p' \
  "$racine/cmake/webview2/sdk-webview2.csproj")
if [ ! -f "$sdk_webview2/microsoft.web.webview2/$version_webview2/build/native/include/WebView2.h" ]; then
  projet=$(mktemp -d)
  cp "$racine/cmake/webview2/sdk-webview2.csproj" "$projet/"
  if ! dotnet restore "$projet/sdk-webview2.csproj" --packages "$sdk_webview2" -v quiet >&2; then
    rm -rf "$projet"
    echo "[dependances-windows] SDK WebView2 $version_webview2 : la restauration NuGet a echoue" >&2
    exit 1
  fi
  rm -rf "$projet"
fi

# The versions apt would fetch: the cache is valid only for them.
versions=""
for p in "${paquets[@]}"; do
  v=$(apt-cache showsrc "$p" | sed -n 's/^Version: //p' | sort -V | tail -n1)
  [ -n "$v" ] || { echo "[dependances-windows] pas de paquet source $p (entree deb-src manquante ?)" >&2; exit 1; }
  versions+="$p=$v "
done
versions+="outils=$($hote-g++-posix -dumpversion)"
if [ -f "$prefixe/.versions" ] && [ "$(cat "$prefixe/.versions")" = "$versions" ]; then
  exit 0
fi

debut=$(date +%s)
rm -rf "$prefixe"
mkdir -p "$prefixe/include" "$prefixe/lib"
sources=$(mktemp -d)
trap 'rm -rf "$sources"' EXIT
cd "$sources"
apt-get source -qq "${paquets[@]}" >/dev/null 2>&1 || { apt-get source "${paquets[@]}"; exit 1; }

export CC=$hote-gcc-posix CXX=$hote-g++-posix AR=$hote-gcc-ar-posix RANLIB=$hote-gcc-ranlib-posix
cmake_croise=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=$CC -DCMAKE_CXX_COMPILER=$CXX
  -DCMAKE_RC_COMPILER=$hote-windres -DCMAKE_FIND_ROOT_PATH="/usr/$hote;$prefixe"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefixe" -DBUILD_SHARED_LIBS=OFF -DZLIB_USE_STATIC_LIBS=ON)

# The three are built side by side: their configure steps run one check at a time.
# (Each is one && chain: errexit does not hold in a background job's list.)
sodium() {
  cd libsodium-*/ &&
    # Debian's snapshot carries no configure script: made here as its own build does.
    autoreconf -fi >/dev/null 2>&1 &&
    ./configure -q --host=$hote --prefix="$prefixe" --disable-shared --enable-static \
      --disable-dependency-tracking &&
    make -s -j2 install >/dev/null
}

archive() {
  # The program reads gzip'd tar only: every other codec stays out. The one check that
  # runs what it builds (is zlib built for WINAPI? Debian's is not) is answered "no"
  # without starting wine; CMake 3.25 crashes when that answer is given in the cache.
  cd libarchive-*/ &&
    cmake -S . -B construction -G "Unix Makefiles" "${cmake_croise[@]}" \
      -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_OPENSSL=OFF \
      -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LZMA=OFF \
      -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF -DENABLE_BZip2=OFF -DENABLE_LIBB2=OFF -DENABLE_CNG=OFF \
      -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_LZO=OFF -DENABLE_ZLIB=ON \
      -DENABLE_WERROR=OFF -DCMAKE_CROSSCOMPILING_EMULATOR=false >/dev/null &&
    cmake --build construction -j2 --target archive_static >/dev/null &&
    cp construction/libarchive/libarchive_static.a "$prefixe/lib/libarchive.a" &&
    cp libarchive/archive.h libarchive/archive_entry.h "$prefixe/include/"
}

gtest() {
  cd googletest-*/ &&
    cmake -S . -B construction -G "Unix Makefiles" "${cmake_croise[@]}" -Dgtest_disable_pthreads=OFF >/dev/null &&
    cmake --build construction -j2 >/dev/null &&
    cmake --install construction >/dev/null
}

taches=()
for bibliotheque in sodium archive gtest; do
  (
    "$bibliotheque" || {
      echo "[dependances-windows] $bibliotheque : echec de la construction" >&2
      exit 1
    }
  ) &
  taches+=($!)
done
statut=0
for t in "${taches[@]}"; do
  wait "$t" || statut=1
done
[ $statut -eq 0 ] || exit 1

# The header-only libraries, seen from the prefix only: /usr/include itself would
# bring glibc's headers into a Windows build.
ln -s /usr/include/nlohmann /usr/include/fmt /usr/include/asio /usr/include/asio.hpp "$prefixe/include/"

echo "$versions" >"$prefixe/.versions"
echo "[dependances-windows] construites en $(($(date +%s) - debut)) s dans $prefixe"

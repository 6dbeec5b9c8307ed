#!/usr/bin/env bash
# Checks the installed application with the desktop's own tools.
#
# Usage: verifier.sh pour-moi|debian|rpm DOSSIER_DE_CONSTRUCTION
#   pour-moi  per-user install into a private ~/.local, a brenvik: link through
#             xdg-open to the running program, uninstall (tests/paquet/pour_moi.sh)
#   debian    the .deb made by CPack from the build folder: control fields, lintian,
#             installed on this machine, a brenvik: link through xdg-open, purged.
#             Needs root or passwordless sudo; changes the system, so it runs only in
#             CI or with QUILLMOOR_PAQUET_SYSTEME=1 (status 77, skipped, otherwise).
#   rpm       the .rpm made by CPack (rpmbuild from Debian's rpm package): its
#             files under /usr, what it requires, rpmlint. Installs nothing.
set -euo pipefail
ici=$(cd "$(dirname "$0")" && pwd)
racine=$(cd "$ici/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 pour-moi|debian DOSSIER_DE_CONSTRUCTION" >&2; exit 2; }
construction=$(readlink -f "$2")
[ -x "$construction/quillmoor" ] || { echo "$0: pas de programme dans $construction" >&2; exit 2; }

if [ "$1" = pour-moi ]; then
  exec "$racine/tests/e2e/session.sh" "$ici/pour_moi.sh" "$construction/quillmoor"
fi
if [ "$1" = rpm ]; then
  command -v rpmbuild >/dev/null 2>&1 || { echo "rpmbuild absent : installer le paquet Debian rpm"; exit 77; }
  travail=$(mktemp -d /tmp/quillmoor-rpm.XXXXXX)
  trap 'rm -rf "$travail"' EXIT
  export QUILLMOOR_E2E_TRAVAIL="$travail"
  # shellcheck source=SCRIPTDIR/../e2e/commun.sh
  . "$racine/tests/e2e/commun.sh"
  # shellcheck source=SCRIPTDIR/lien.sh
  . "$ici/lien.sh"
  cpack -G RPM --config "$construction/CPackConfig.cmake" -B "$travail/cpack" >"$travail/cpack.log" 2>&1 ||
    echouer "cpack n'a pas fait le paquet RPM"
  paquets=("$travail"/cpack/*.rpm)
  [ ${#paquets[@]} -eq 1 ] && [ -f "${paquets[0]}" ] || echouer "cpack devait faire un seul .rpm : ${paquets[*]}"
  rpm_=${paquets[0]}
  version=$(sed -n 's/^QUILLMOOR_VERSION:STRING=//p' "$construction/CMakeCache.txt")
  verifier "version $version" test "$(rpm -qp --qf '%{VERSION}' "$rpm_" 2>/dev/null)" = "$version"
  fichiers=$(rpm -qlp "$rpm_" 2>/dev/null)
  # Under /usr, the package manager's: the updater leaves such a program alone.
  verifier "le programme est /usr/bin/quillmoor" grep -qxF /usr/bin/quillmoor <<<"$fichiers"
  verifier "rien hors de /usr" test -z "$(grep -v '^/usr/' <<<"$fichiers")"
  verifier "sans l'outil de publication" test -z "$(grep -F quillmoor-paquet <<<"$fichiers")"
  verifier "avec son journal des changements" grep -qxF /usr/share/doc/quillmoor/changelog.gz <<<"$fichiers"
  verifier "avec sa page de manuel" grep -qxF /usr/share/man/man1/quillmoor.1.gz <<<"$fichiers"
  requis=$(rpm -qp --requires "$rpm_" 2>/dev/null)
  verifier "requiert WebKitGTK 4.1" grep -q '^libwebkit2gtk-4\.1\.so\.0' <<<"$requis"
  verifier "requiert libsecret" grep -q '^libsecret-1\.so\.0' <<<"$requis"
  if command -v rpmlint >/dev/null 2>&1; then
    verifier "rpmlint ne trouve aucune erreur" en_silence rpmlint -c "$ici/rpmlint.toml" "$rpm_"
  else
    echo "ok - rpmlint absent (paquet Debian rpmlint) # SKIP"
  fi
  bilan
  exit $?
fi
[ "$1" = debian ] || { echo "usage: $0 pour-moi|debian|rpm DOSSIER_DE_CONSTRUCTION" >&2; exit 2; }

if [ -z "${CI:-}" ] && [ "${QUILLMOOR_PAQUET_SYSTEME:-}" != 1 ]; then
  echo "Installe un paquet sur ce système : lancé en CI ou avec QUILLMOOR_PAQUET_SYSTEME=1 seulement."
  exit 77
fi
if [ "$(id -u)" -eq 0 ]; then
  sudo_si_besoin() { "$@"; }
elif sudo -n true 2>/dev/null; then
  sudo_si_besoin() { sudo -n "$@"; }
else
  echo "Il faut être root ou avoir sudo sans mot de passe."
  exit 77
fi
installe() { dpkg-query -W -f='${Status}' quillmoor 2>/dev/null | grep -q 'install ok installed'; }
if installe && [ -z "${CI:-}" ]; then
  echo "Le paquet quillmoor est déjà installé ici : il n'est pas remplacé."
  exit 77
fi

travail=$(mktemp -d /tmp/quillmoor-paquet.XXXXXX)
# apt reads the package as its own unprivileged user.
chmod 755 "$travail"
export QUILLMOOR_E2E_TRAVAIL="$travail"
# shellcheck source=SCRIPTDIR/../e2e/commun.sh
. "$racine/tests/e2e/commun.sh"
# shellcheck source=SCRIPTDIR/lien.sh
. "$ici/lien.sh"
# Through apt, which waits for another package operation to end instead of failing.
purger() {
  sudo_si_besoin env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 quillmoor
}
present() { dpkg-query -W -f='${Status}' quillmoor 2>/dev/null | grep -qv 'not-installed'; }
nettoyer() {
  # Also a package left half-installed by a failed step.
  if present; then purger >/dev/null 2>&1 || true; fi
  rm -rf "$travail"
}
trap nettoyer EXIT

cpack -G DEB --config "$construction/CPackConfig.cmake" -B "$travail/cpack" >"$travail/cpack.log" 2>&1 ||
  echouer "cpack n'a pas fait le paquet"
paquets=("$travail"/cpack/*.deb)
if [ ${#paquets[@]} -ne 1 ] || [ ! -f "${paquets[0]}" ]; then
  echouer "cpack devait faire un seul .deb : ${paquets[*]}"
fi
deb=${paquets[0]}

version=$(sed -n 's/^QUILLMOOR_VERSION:STRING=//p' "$construction/CMakeCache.txt")
champ() { dpkg-deb -f "$deb" "$1"; }
verifier "paquet quillmoor" test "$(champ Package)" = quillmoor
verifier "version $version, celle de QUILLMOOR_VERSION" test "$(champ Version)" = "$version"
# dpkg-shlibdeps ran: the libraries the program links against are named.
depend_de() { champ Depends | tr ',' '\n' | grep -qE "^ *$1( |$)"; }
verifier "dépend de WebKitGTK 4.1" depend_de libwebkit2gtk-4.1-0
verifier "dépend de GTK 3" depend_de libgtk-3-0
verifier "dépend de libsecret" depend_de libsecret-1-0
# Loaded on first use, so named by hand rather than found by dpkg-shlibdeps.
verifier "dépend de libcurl" depend_de libcurl4
verifier "lintian ne trouve aucune erreur" \
  en_silence lintian --fail-on error --suppress-tags-from-file "$ici/lintian-ignorer" "$deb"

contenu_du_deb=$(dpkg-deb -c "$deb" | awk '{print $6}')
verifier "sans l'outil de publication" test -z "$(grep -F quillmoor-paquet <<<"$contenu_du_deb")"
verifier "avec son journal des changements" grep -qxF ./usr/share/doc/quillmoor/changelog.gz <<<"$contenu_du_deb"
verifier "avec sa page de manuel" grep -qxF ./usr/share/man/man1/quillmoor.1.gz <<<"$contenu_du_deb"
dpkg-deb -x "$deb" "$travail/contenu"
lanceur="$travail/contenu/usr/share/applications/fr.brenvik.dashboard.desktop"
verifier "desktop-file-validate accepte le lanceur" en_silence desktop-file-validate "$lanceur"
verifier "le lanceur nomme /usr/bin/quillmoor" grep -qxF "Exec=/usr/bin/quillmoor %u" "$lanceur"
verifier "appstreamcli accepte les métadonnées" \
  en_silence appstreamcli validate --no-net "$travail/contenu/usr/share/metainfo/fr.brenvik.dashboard.metainfo.xml"

# apt resolves the Depends line against this system's packages.
sudo_si_besoin env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "$deb" >"$travail/apt.log" 2>&1 || echouer "apt-get n'a pas installé le paquet"
verifier "le paquet est installé" installe
# desktop-file-utils' trigger ran update-desktop-database.
verifier "le cache des lanceurs associe brenvik: au programme" \
  grep -qE '^x-scheme-handler/brenvik=(.*;)?fr\.brenvik\.dashboard\.desktop;' /usr/share/applications/mimeinfo.cache

# The scenario's own checks, indented under this one.
if "$racine/tests/e2e/session.sh" "$ici/debian.sh" /usr/bin/quillmoor >"$travail/session.txt" 2>"$travail/session.log"; then
  sed 's/^/  /' "$travail/session.txt"
  echo "ok - le programme installé s'ouvre sur un lien brenvik:"; reussis=$((reussis + 1))
else
  sed 's/^/  /' "$travail/session.txt"
  echo "not ok - le programme installé s'ouvre sur un lien brenvik:"; rates=$((rates + 1))
fi

purger >"$travail/purge.log" 2>&1 || echouer "apt-get purge a échoué"
absent() { ! present; }
verifier "dpkg ne connaît plus le paquet" absent
restes() {
  local f
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\.||' | while read -r f; do
    [ -n "$f" ] && [ "${f%/}" = "$f" ] && [ -e "$f" ] && echo "$f"
  done
  true
}
verifier "aucun fichier du paquet ne reste" test -z "$(restes)"
verifier "le cache des lanceurs n'associe plus brenvik:" \
  test "$(grep -c '^x-scheme-handler/brenvik=' /usr/share/applications/mimeinfo.cache)" -eq 0
bilan

#!/usr/bin/env bash
# Removes what scripts/installer-pour-moi.sh installed, once a running instance of
# that program has stopped: the programs, the launcher,
# the icons, the AppStream metadata, the brenvik: link association and the
# start-with-the-system entry that points at the removed program. The user's data
# (settings, window placement, interface bundles, web storage, sign-in token) stays unless
# --avec-les-donnees is given.
#
# Usage: scripts/desinstaller-pour-moi.sh [--prefixe DOSSIER] [--avec-les-donnees]
set -euo pipefail
identifiant=fr.brenvik.dashboard

prefixe="$HOME/.local"
avec_les_donnees=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefixe) prefixe=${2:?"--prefixe DOSSIER"}; shift 2 ;;
    --avec-les-donnees) avec_les_donnees=1; shift ;;
    *) echo "usage: $0 [--prefixe DOSSIER] [--avec-les-donnees]" >&2; exit 2 ;;
  esac
done
case "$prefixe" in
  /*) ;;
  *) prefixe="$PWD/$prefixe" ;;
esac

# A running instance of this very program (by its file, not by its name: another
# install may run too) is asked to stop, then made to; its tray icon and its
# start-with-the-system entry would otherwise outlive the uninstall.
programme="$prefixe/bin/quillmoor"
instances() {
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    pid=${exe#/proc/}; pid=${pid%/exe}
    # A program replaced by a self-update shows as "(deleted)".
    case "$(readlink "$exe" 2>/dev/null)" in
      "$programme" | "$programme (deleted)") echo "$pid" ;;
    esac
  done
}
arreter() {
  local signal=$1 pids essais=0
  pids=$(instances)
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086
  kill "-$signal" $pids 2>/dev/null || true
  while [ -n "$(instances)" ] && [ $essais -lt 50 ]; do
    sleep 0.1
    essais=$((essais + 1))
  done
}
arreter TERM
arreter KILL
if [ -n "$(instances)" ]; then
  echo "$0: Quillmoor tourne encore ($programme) : quittez-le, puis relancez la désinstallation." >&2
  exit 1
fi

# Every file the install lays out (cmake/installation.cmake), plus what an
# interrupted self-update may have left beside the program, and the release
# tool an install by its component adds.
fichiers=(
  "bin/quillmoor"
  "bin/quillmoor-paquet"
  "share/applications/$identifiant.desktop"
  "share/metainfo/$identifiant.metainfo.xml"
  "share/doc/quillmoor/copyright"
  "share/doc/quillmoor/changelog.gz"
  "share/man/man1/quillmoor.1.gz"
)
for taille in 16 32 48 64 128 256; do
  fichiers+=("share/icons/hicolor/${taille}x${taille}/apps/$identifiant.png")
done
for f in "${fichiers[@]}"; do
  rm -f "$prefixe/$f"
done
rm -f "$prefixe"/bin/.quillmoor.maj-*
rmdir "$prefixe/share/doc/quillmoor" 2>/dev/null || true

cache="$prefixe/share/applications/mimeinfo.cache"
if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$prefixe/share/applications" ]; then
  update-desktop-database "$prefixe/share/applications"
fi
# Made by the install; once it lists no application it serves nothing.
if [ -f "$cache" ] && ! grep -q '=' "$cache"; then
  rm -f "$cache"
fi

# xdg-mime can set a default but not unset one: drop ours from the lists it writes.
configuration=${XDG_CONFIG_HOME:-$HOME/.config}
motif=${identifiant//./\\.}
for liste in "$configuration/mimeapps.list" "${XDG_DATA_HOME:-$HOME/.local/share}/applications/mimeapps.list"; do
  [ -f "$liste" ] || continue
  sed -i -E \
    -e "/^x-scheme-handler\/brenvik=/s/(^|=|;)$motif\.desktop(;|$)/\1/" \
    -e '/^x-scheme-handler\/brenvik=;*$/d' "$liste"
  # A section left with no entry goes too (xdg-mime made "[Default Applications]"
  # for ours alone); the other sections, comments and blank lines stay as they were.
  awk '
    function vider() { if (tete != "") { if (entrees) printf "%s", tampon; tete = ""; tampon = ""; entrees = 0 } }
    /^\[/ { vider(); tete = $0; tampon = $0 "\n"; next }
    {
      if (tete == "") { print; next }
      tampon = tampon $0 "\n"
      if ($0 ~ /^[^#[:space:]][^=]*=/) entrees = 1
    }
    END { vider() }
  ' "$liste" >"$liste.quillmoor" && mv "$liste.quillmoor" "$liste"
  # Nothing left at all: the file goes.
  if ! grep -q '[^[:space:]]' "$liste"; then
    rm -f "$liste"
  fi
done

# The start-with-the-system entry would start a program that is no longer there.
demarrage="$configuration/autostart/Quillmoor.desktop"
if [ -f "$demarrage" ] && grep -qF "$prefixe/bin/quillmoor" "$demarrage"; then
  rm -f "$demarrage"
fi

# The program's roaming folder follows APPDATA first, as the program does; the web
# view keeps its storage and cache under the program's name; the journal sits in
# the state folder.
donnees=("${APPDATA:-$configuration}/$identifiant" "${XDG_DATA_HOME:-$HOME/.local/share}/$identifiant"
  "${XDG_DATA_HOME:-$HOME/.local/share}/quillmoor" "${XDG_CACHE_HOME:-$HOME/.cache}/quillmoor"
  "${XDG_STATE_HOME:-$HOME/.local/state}/$identifiant")
if [ "$avec_les_donnees" -eq 1 ]; then
  rm -rf "${donnees[@]}"
  if command -v secret-tool >/dev/null 2>&1; then
    secret-tool clear service "$identifiant" user default 2>/dev/null || true
  fi
  echo "Quillmoor et ses données sont désinstallés."
else
  echo "Quillmoor est désinstallé. Ses données restent dans : ${donnees[*]} (et le jeton de connexion dans le trousseau)."
fi

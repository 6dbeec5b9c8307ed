#!/usr/bin/env bash
# Installs what is needed, builds the application, starts the local demo service
# and runs the application against it. Without a display it runs under a virtual
# one and saves a screenshot of the first screen.
#
# The demo never touches the user's own home, keyring or desktop settings, even
# on the user's display: it runs in a session of its own (a throw-away home and
# XDG folders, a private D-Bus session bus with its own unlocked keyring, and
# dunst for notifications when it is installed), where brenvik: links open the
# demo program. Everything goes when the demo ends.
#
# Usage: scripts/lancer.sh [--programme FICHIER]
#   --programme  run that program instead of building the demo preset (no
#                package is installed then)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

programme=""
while [ $# -gt 0 ]; do
  case "$1" in
    --programme) programme=${2:?"--programme FICHIER"}; shift 2 ;;
    *) echo "usage: $0 [--programme FICHIER]" >&2; exit 2 ;;
  esac
done
if [ -z "$programme" ]; then
  scripts/installer-dependances.sh
  cmake --preset demo >/dev/null
  cmake --build --preset demo -j2
  programme="$racine/build/demo/quillmoor"
fi
programme=$(readlink -f "$programme")

scripts/service-demo.sh start
# The application trusts the demo service's own test authority, and only it.
export SSL_CERT_FILE="$racine/build/service-demo/ca.pem"

travail=$(mktemp -d /tmp/quillmoor-demo.XXXXXX)
affichage_virtuel=""
fin() {
  [ -z "$affichage_virtuel" ] || kill "$affichage_virtuel" 2>/dev/null || true
  "$racine/scripts/service-demo.sh" stop
  rm -rf "$travail"
}

# What the user's display needs once HOME and XDG_RUNTIME_DIR point elsewhere:
# the X authority file, an absolute Wayland socket, the sound server.
vrai_home=$HOME
vrai_runtime=${XDG_RUNTIME_DIR:-}
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -f "$vrai_home/.Xauthority" ]; then
  export XAUTHORITY="$vrai_home/.Xauthority"
fi
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "$vrai_runtime" ]; then
  export WAYLAND_DISPLAY="$vrai_runtime/$WAYLAND_DISPLAY"
fi
if [ -z "${PULSE_SERVER:-}" ] && [ -n "$vrai_runtime" ] && [ -S "$vrai_runtime/pulse/native" ]; then
  export PULSE_SERVER="unix:$vrai_runtime/pulse/native"
fi

# The demo's own home and folders.
export HOME="$travail/home" XDG_CONFIG_HOME="$travail/config" XDG_DATA_HOME="$travail/data" \
  XDG_CACHE_HOME="$travail/cache" XDG_STATE_HOME="$travail/state" XDG_RUNTIME_DIR="$travail/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset APPDATA DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN

# brenvik: links of this session (the sign-in page's "Ouvrir Quillmoor") open the
# demo program, which hands them to the running one.
case "$programme" in
  *[\"\`\$\\%\ ]*) echo "$0: chemin de programme inutilisable dans un lanceur : $programme" >&2; exit 2 ;;
esac
cat >"$XDG_DATA_HOME/applications/quillmoor-demo.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Quillmoor (démo)
Exec=$programme %u
NoDisplay=true
MimeType=x-scheme-handler/brenvik;
EOF
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$XDG_DATA_HOME/applications" 2>/dev/null || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default quillmoor-demo.desktop x-scheme-handler/brenvik
fi

# Inside the private bus: an unlocked keyring of its own, a notification server
# when there is one, then the program.
# shellcheck disable=SC2016
dans_la_session='printf "\n" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1 || true
if command -v dunst >/dev/null 2>&1; then dunst >/dev/null 2>&1 & fi
exec "$0"'

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  trap fin EXIT
  cat <<MSG
Quillmoor (démo) tourne dans une session à part : ni votre dossier personnel ni votre trousseau ne sont touchés.
Connexion : « Me connecter » ouvre la page de connexion de la démo ; si le navigateur ne rouvre pas
Quillmoor, recopiez le code qu'elle affiche (« La page affiche un code à recopier ? »).
Téléphone de démo : https://127.0.0.1:${QUILLMOOR_DEMO_PORT:-8443}/demo/telephone
MSG
  statut=0
  dbus-run-session -- sh -c "$dans_la_session" "$programme" || statut=$?
  exit $statut
fi

ecran="$racine/build/demo/ecran.png"
mkdir -p "$(dirname "$ecran")"
mkfifo "$travail/affichage"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$travail/affichage" >/dev/null 2>&1 &
affichage_virtuel=$!
read -r numero <"$travail/affichage"
export DISPLAY=":$numero"
openbox >/dev/null 2>&1 &
dbus-run-session -- sh -c "$dans_la_session" "$programme" >"$travail/quillmoor.log" 2>&1 &
application=$!
# The first screen is the main window, not the 240 x 240 splash of the same title.
for _ in $(seq 1 150); do
  principale=""
  for id in $(xdotool search --onlyvisible --name '^Quillmoor$' 2>/dev/null); do
    WIDTH=""
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ -n "$WIDTH" ] && [ "$WIDTH" != 240 ] && principale=$id
  done
  [ -n "$principale" ] && break
  sleep 0.2
done
sleep 2 # let the page paint its first screen
import -window root "$ecran"
cat <<MSG
Quillmoor tourne sur l'affichage virtuel $DISPLAY (pas d'ecran ici), dans une session a part.
Capture du premier ecran : $ecran
Journal : $travail/quillmoor.log
Pour arreter : kill $application $affichage_virtuel; scripts/service-demo.sh stop; rm -rf $travail
MSG

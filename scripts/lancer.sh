#!/usr/bin/env bash
# Installs what is needed, builds the application, starts the local demo service
# and runs the application against it. Without a display it runs under a virtual
# one and saves a screenshot of the first screen.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"

scripts/installer-dependances.sh
cmake --preset demo >/dev/null
cmake --build --preset demo -j2
programme="$racine/build/demo/quillmoor"

scripts/service-demo.sh start
# The application trusts the demo service's own test authority, and only it.
export SSL_CERT_FILE="$racine/build/service-demo/ca.pem"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  trap '"$racine/scripts/service-demo.sh" stop' EXIT
  "$programme"
  exit $?
fi

travail=$(mktemp -d /tmp/quillmoor-demo.XXXXXX)
ecran="$racine/build/demo/ecran.png"
mkfifo "$travail/affichage"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$travail/affichage" >/dev/null 2>&1 &
xvfb=$!
read -r numero <"$travail/affichage"
export DISPLAY=":$numero"
openbox >/dev/null 2>&1 &
# A session of its own, with an unlocked keyring for the sign-in token.
dbus-run-session -- sh -c 'printf "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$0"' \
  "$programme" >"$travail/quillmoor.log" 2>&1 &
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
Quillmoor tourne sur l'affichage virtuel $DISPLAY (pas d'ecran ici).
Capture du premier ecran : $ecran
Journal : $travail/quillmoor.log
Pour arreter : kill $application $xvfb; scripts/service-demo.sh stop
MSG

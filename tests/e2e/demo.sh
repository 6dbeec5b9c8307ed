#!/usr/bin/env bash
# Scenario for tests/e2e/session.sh: scripts/lancer.sh on a display, as a
# newcomer runs it on their desktop. This session stands for the user's own:
# its home, its bus, its keyring. A stand-in program reports what the demo gave
# it; nothing of the user's may change, and brenvik: links must open the demo.
set -euo pipefail
ici=$(cd "$(dirname "$0")" && pwd)
racine=$(cd "$ici/../.." && pwd)
# shellcheck source=SCRIPTDIR/commun.sh
. "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL

# The user's own keyring holds a secret, and their home a file.
printf '\n' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1
printf 'secret-de-l-utilisateur' | secret-tool store --label=essai service essai-demo user moi
mkdir -p "$XDG_CONFIG_HOME" && echo garde >"$XDG_CONFIG_HOME/a-moi"
# Names, sizes and times of everything in the user's folders (but the log of
# this stand-in desktop's own window manager).
etat_de_l_utilisateur() {
  find "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" -path "$XDG_CACHE_HOME/openbox" -prune \
    -o -printf '%p %s %T@\n' 2>/dev/null | sort
}
avant=$(etat_de_l_utilisateur)
bus_de_l_utilisateur=$DBUS_SESSION_BUS_ADDRESS

rapport="$travail/rapport"
remplacant="$travail/quillmoor"
cat >"$remplacant" <<SCRIPT
#!/usr/bin/env bash
{
  echo "home=\$HOME"
  echo "config=\$XDG_CONFIG_HOME"
  echo "bus=\$DBUS_SESSION_BUS_ADDRESS"
  echo "lien=\$(xdg-mime query default x-scheme-handler/brenvik)"
  echo "exec=\$(grep '^Exec=' "\$XDG_DATA_HOME/applications/quillmoor-demo.desktop")"
  echo "secret=\$(secret-tool lookup service essai-demo user moi 2>/dev/null)"
  printf 'demo' | secret-tool store --label=essai service essai-demo user demo && echo "ecrit=oui"
  echo "certificats=\$SSL_CERT_FILE"
} >"$rapport"
SCRIPT
chmod +x "$remplacant"

# A port nobody else uses, for the demo service.
export QUILLMOOR_DEMO_PORT
QUILLMOOR_DEMO_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
timeout 120 "$racine/scripts/lancer.sh" --programme "$remplacant" >"$travail/lancer.log" 2>&1 ||
  echouer "lancer.sh a echoue"
[ -s "$rapport" ] || echouer "le programme n'a pas ete lance"
valeur() { sed -n "s/^$1=//p" "$rapport"; }

demo_home=$(valeur home)
verifier "la demo a son propre dossier personnel" test "$demo_home" != "$HOME"
case "$demo_home" in /tmp/quillmoor-demo.*) ok=1 ;; *) ok=0 ;; esac
verifier "sous un dossier jetable" test "$ok" -eq 1
verifier "et sa propre configuration" test "$(valeur config)" != "$XDG_CONFIG_HOME"
verifier "sur son propre bus de session" test -n "$(valeur bus)" -a "$(valeur bus)" != "$bus_de_l_utilisateur"
verifier "les liens brenvik: y ouvrent la demo" test "$(valeur lien)" = quillmoor-demo.desktop
verifier "avec le programme de la demo" test "$(valeur exec)" = "Exec=$remplacant %u"
verifier "son trousseau ne voit pas celui de l'utilisateur" test -z "$(valeur secret)"
verifier "et garde ce qu'on lui confie" test "$(valeur ecrit)" = oui
verifier "la demo fait confiance a l'autorite du service de demo" \
  test "$(valeur certificats)" = "$racine/build/service-demo/ca.pem"

apres=$(etat_de_l_utilisateur)
verifier "rien ne change chez l'utilisateur" test "$avant" = "$apres"
[ "$avant" = "$apres" ] || diff <(echo "$avant") <(echo "$apres") >&2 || true
verifier "son trousseau n'a rien recu de la demo" \
  test -z "$(secret-tool lookup service essai-demo user demo 2>/dev/null)"
verifier "son secret est toujours la" \
  test "$(secret-tool lookup service essai-demo user moi)" = secret-de-l-utilisateur
verifier "le dossier de la demo est parti" test ! -e "$demo_home"
bilan

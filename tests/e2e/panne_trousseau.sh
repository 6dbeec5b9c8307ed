#!/usr/bin/env bash
# Fault (run by session.sh): the keyring daemon killed mid-session, then
# started again. A token read meanwhile answers and says why it found none;
# once the daemon is back the calls work again; no token is lost, none is written in the clear.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
trap 'arreter $(jobs -p); pkill_trousseau' EXIT

# The daemon's own pid, read off the bus, so that only this session's is killed.
pid_du_trousseau() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '{print $2}'
}
trousseau_present() { test -n "$(pid_du_trousseau)"; }
pkill_trousseau() { local p; p=$(pid_du_trousseau); [ -z "$p" ] || kill -KILL "$p" 2>/dev/null || true; }
# The empty password unlocks the login keyring (created the first time).
demarrer_le_trousseau() {
  eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)"
  export GNOME_KEYRING_CONTROL
  attendre_que trousseau_present || echouer "le trousseau ne repond pas sur le bus"
}
# piloter ACTION CLE : a later launch carries ACTION to the page; prints the
# page's answer, logged under CLE, once it comes.
piloter() {
  "$programme" "brenvik://autotest/bureau/$1" >/dev/null 2>&1 || echouer "le lancement qui porte $1 echoue"
  attendre_que eval "test \$(grep -cF '[autotest] $2=' '$journal') -ge $3" || echouer "la page ne repond pas a $1"
  grep -F "[autotest] $2=" "$journal" | tail -n 1 | sed "s/.*\[autotest\] $2=//"
}

demarrer_le_trousseau
journal="$travail/quillmoor.log"
"$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement"

verifier "le jeton est enregistre" test "$(piloter 'jeton?valeur=jeton-avant-la-panne' jeton_ecrit 1)" = null
verifier "le trousseau le garde" test "$(secret-tool lookup service fr.brenvik.dashboard user default)" = jeton-avant-la-panne

pkill_trousseau
attendre_que eval '! trousseau_present' || echouer "le trousseau ne s'arrete pas"
# A call starts the daemon again through the bus (activation), its keyring
# locked: the page hears "no token", as from any store it cannot read, and the
# store's reason is written. (A write would have the daemon ask its user to
# unlock the keyring: a prompt on the desktop, not tested here.)
lu=$(piloter jeton jeton_lu 1)
echo "# lecture sans trousseau : $lu"
verifier "sans trousseau, la lecture repond" test "$lu" = null
verifier "sans trousseau, une ligne dit pourquoi" \
  attendre_la_ligne "$journal" '[bureau] jeton illisible dans le coffre : le trousseau est verrouille' 10
verifier "le programme tient" kill -0 "$pid"

pkill_trousseau
demarrer_le_trousseau
lu=$(piloter jeton jeton_lu 2)
echo "# lecture, le trousseau revenu : $lu"
verifier "le trousseau revenu, le jeton est lu, rien n'est perdu" test "$lu" = '"jeton-avant-la-panne"'
verifier "le trousseau revenu, un jeton s'enregistre" test "$(piloter 'jeton?valeur=jeton-apres' jeton_ecrit 2)" = null
verifier "et le trousseau le garde" test "$(secret-tool lookup service fr.brenvik.dashboard user default)" = jeton-apres
# The keyring's own file holds it (an empty password keeps it readable); no
# file of the program's may.
verifier "aucun jeton en clair dans les fichiers du programme" \
  bash -c '! grep -rlF -e jeton-avant -e jeton-apres "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME/fr.brenvik.dashboard" "$HOME" --exclude-dir=keyrings 2>/dev/null'
verifier "le programme tient jusqu'au bout" kill -0 "$pid"
bilan

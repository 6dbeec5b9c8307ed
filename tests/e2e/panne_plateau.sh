#!/usr/bin/env bash
# Fault (run by session.sh): the panel's tray watcher and the notification
# daemon killed and started again. The icon comes back on the new watcher,
# notifications show again; the program keeps running throughout.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
construction=$(dirname "$programme")
veilleur=${QUILLMOOR_E2E_VEILLEUR:-$construction/quillmoor-veilleur-sni}
trap 'arreter $(jobs -p)' EXIT

# demarrer_le_veilleur N : a watcher whose log is veilleur-N.log.
demarrer_le_veilleur() {
  "$veilleur" >"$travail/veilleur-$1.log" 2>&1 &
  veilleur_pid=$!
  attendre_la_ligne "$travail/veilleur-$1.log" pret 10 || echouer "le StatusNotifierWatcher $1 ne demarre pas"
}
# The daemon's own pid, read off the bus: the bus may have started one by itself.
pid_du_demon() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.Notifications 2>/dev/null | awk '{print $2}'
}
# dunst N : a notification daemon that prints what it shows to dunst-N.log.
demarrer_dunst() {
  dunst -print >"$travail/dunst-$1.log" 2>&1 &
  dunst_pid=$!
  attendre_que eval 'test "$(pid_du_demon)" = "$dunst_pid"' || echouer "dunst $1 ne prend pas le bus"
}
# notifier TEXTE N : the page shows a notification (its Nth answer); prints the answer.
notifier() {
  "$programme" "brenvik://autotest/bureau/notifier?texte=$1" >/dev/null 2>&1 || echouer "le lancement qui notifie echoue"
  attendre_que eval "test \$(grep -cF '[autotest] notifie=' '$journal') -ge $2" || echouer "la page ne repond pas ($1)"
  grep -F "[autotest] notifie=$1:" "$journal" | tail -n 1 | sed "s/.*\[autotest\] notifie=$1://"
}
# montree N TEXTE : daemon N showed it.
montree() { grep -qF "$2" "$travail/dunst-$1.log"; }

demarrer_le_veilleur 1
demarrer_dunst 1
journal="$travail/quillmoor.log"
"$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement"
verifier "l'icone s'enregistre aupres du veilleur" attendre_la_ligne "$travail/veilleur-1.log" "enregistre org.kde.StatusNotifierItem-$pid-" 10
verifier "une notification s'affiche" test "$(notifier avant 1)" = null
verifier "dunst l'a montree" attendre_que montree 1 avant

kill -KILL "$veilleur_pid" "$dunst_pid"
wait "$veilleur_pid" "$dunst_pid" 2>/dev/null || true
# The bus may start dunst again by itself (its activation file): the answer is
# success, or the reason it could not show.
pendant=$(notifier pendant 2)
echo "# notification sans demon : $pendant"
verifier "sans demon, la notification repond" bash -c '[[ $1 == null || ( $1 == erreur:* && ${#1} -gt 7 ) ]]' _ "$pendant"
verifier "sans veilleur ni demon, le programme tient" kill -0 "$pid"

demarrer_le_veilleur 2
verifier "l'icone revient sur le nouveau veilleur" \
  attendre_la_ligne "$travail/veilleur-2.log" "enregistre org.kde.StatusNotifierItem-$pid-" 10
activee=$(pid_du_demon)
[ -z "$activee" ] || { kill "$activee"; attendre_que eval 'test -z "$(pid_du_demon)"' || echouer "le demon lance par le bus reste"; }
demarrer_dunst 2
verifier "les notifications reprennent" test "$(notifier apres 3)" = null
verifier "le nouveau dunst montre la nouvelle" attendre_que montree 2 apres
verifier "le programme tient jusqu'au bout" kill -0 "$pid"
bilan

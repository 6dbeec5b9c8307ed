#!/usr/bin/env bash
# End-to-end (run by session.sh): the signals a session ends a program with
# (SIGTERM at logout or shutdown, SIGINT, SIGHUP) take it through its normal
# exit, the guard armed: placement saved, status 0, the page never asked; a
# second signal during that exit ends it at once.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"

place="$XDG_CONFIG_HOME/fr.brenvik.dashboard/fenetre.json"
pid=""
# A panel's tray, so that closing the window hides it as on a desktop with one.
demarrer_le_plateau
trap '[ -z "$pid" ] || kill -KILL $pid 2>/dev/null || true; kill "$veilleur_pid" 2>/dev/null || true' EXIT

# lancer NOM : the program started as a session starts it (a shell's
# background job would ignore SIGINT), its first screen shown.
lancer() {
  journal="$QUILLMOOR_E2E_TRAVAIL/$1.log"
  env --default-signal=TERM,INT,HUP "$programme" >"$journal" 2>&1 &
  pid=$!
  attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "$1 : la page n'a pas fini son lancement"
  fenetre=$(attendre_la_principale 30) || echouer "$1 : la fenetre principale ne s'affiche pas"
}

# The page arms its quit guard, as with unsaved settings (a later launch
# carries the order).
armer_la_garde() {
  "$programme" 'brenvik://autotest/fenetre/garde' >/dev/null 2>&1 || echouer "$1 : le second lancement echoue"
  attendre_la_ligne "$journal" '[autotest] garde=true' 20 || echouer "$1 : la garde n'est pas armee"
}

# terminer : waits for the program's end; its status in `statut`.
terminer() {
  statut=0
  wait "$pid" || statut=$?
  pid=""
}

place_ecrite() { grep -q '"largeur":1000,"hauteur":640,' "$place" 2>/dev/null; }

# A placement the program keeps: restored, sized and moved by the user, then
# closed (which writes it) once the shell records the user's moves.
lancer premier
fin=$((SECONDS + 30))
while :; do
  wmctrl -i -r "$fenetre" -b remove,maximized_vert,maximized_horz
  attendre_que bash -c "! xprop -id $fenetre _NET_WM_STATE | grep -q MAXIMIZED" \
    || echouer "la fenetre ne quitte pas l'etat agrandi"
  xdotool windowsize --sync "$fenetre" 1000 640
  xdotool windowmove --sync "$fenetre" 130 90
  wmctrl -i -c "$fenetre"
  attendre_que_la_fenetre_disparaisse 'Quillmoor' 10 || echouer "fermer la principale ne la cache pas"
  place_ecrite && break
  [ $SECONDS -lt $fin ] || echouer "la place n'est jamais ecrite"
  "$programme" >/dev/null 2>&1
  fenetre=$(attendre_la_principale 10) || echouer "un second lancement ne ramene pas la fenetre"
done

# Each signal, the guard armed and the placement file gone: only the exit can
# write it again.
for signal in TERM INT HUP; do
  [ "$signal" = TERM ] || lancer "$signal"
  armer_la_garde "$signal"
  rm -f "$place"
  kill -s "$signal" "$pid"
  terminer
  verifier "SIG$signal : le programme se termine avec 0 (statut $statut)" test "$statut" -eq 0
  verifier "SIG$signal : la place est enregistree a la sortie" place_ecrite
  verifier "SIG$signal : la page n'est pas interrogee" bash -c "! grep -qF '[autotest] bureau:quitter' '$journal'"
  verifier "SIG$signal : une ligne dit pourquoi" \
    grep -qF "[coquille] fin de la session (SIG$signal) : l'application se ferme" "$journal"
done

# Two signals in one go (both pending while the process is stopped): the
# second ends it at once, by that signal, before the exit writes anything.
lancer deux_signaux
rm -f "$place"
kill -STOP "$pid"
kill -TERM "$pid"
kill -HUP "$pid"
kill -CONT "$pid"
terminer
verifier "un second signal termine le programme aussitot, par ce signal (statut $statut)" \
  bash -c "[ $statut -eq 143 ] || [ $statut -eq 129 ]"
verifier "un second signal n'attend pas la sortie" test ! -e "$place"

# Started to ignore hangups (nohup), it keeps ignoring them.
journal="$QUILLMOOR_E2E_TRAVAIL/nohup.log"
env --default-signal=TERM,INT nohup "$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "nohup : la page n'a pas fini son lancement"
kill -HUP "$pid"
# The answer to a later launch shows the SIGHUP went by without effect.
"$programme" 'brenvik://autotest/fenetre/garde' >/dev/null 2>&1 || true
verifier "sous nohup, SIGHUP est ignore" attendre_la_ligne "$journal" '[autotest] garde=true' 20
verifier "sous nohup, le programme continue" kill -0 "$pid"
kill -TERM "$pid"
terminer
verifier "sous nohup, SIGTERM le termine avec 0" test "$statut" -eq 0

bilan

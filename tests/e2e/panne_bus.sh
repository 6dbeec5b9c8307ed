#!/usr/bin/env bash
# Fault (run by session.sh): the session bus gone. Without one from the start,
# the program stops at once and says why; losing it mid-session (the session
# is ending), it leaves through its normal exit: no hang, no crash.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
trap 'arreter $(jobs -p); [ -z "${bus_pid:-}" ] || kill -KILL "$bus_pid" 2>/dev/null || true' EXIT

# terminer SECONDES : waits at most that long for the program's end; its
# status in `statut` (a program still there is killed: 137).
terminer() {
  local fin=$((SECONDS + $1))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $fin ]; do sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  statut=0
  wait "$pid" || statut=$?
}

# No bus at all (nothing listens at the address): without a tray icon nothing
# could bring a closed window back, so start-up stops at once, saying why.
journal="$travail/sans_bus.log"
DBUS_SESSION_BUS_ADDRESS="unix:path=$travail/aucun-bus" \
  env --default-signal=TERM,INT,HUP "$programme" >"$journal" 2>&1 &
pid=$!
terminer 30
verifier "sans bus, le demarrage s'arrete avec 101 (statut $statut)" test "$statut" -eq 101
verifier "sans bus, une ligne dit pourquoi" \
  grep -qF "[coquille] erreur pendant l'execution de l'application : bus de session indisponible" "$journal"

# A bus of its own, then killed under the running program.
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
  read -r adresse; read -r p; echo "bus_adresse='$adresse' bus_pid=$p"; })"
journal="$travail/bus_perdu.log"
DBUS_SESSION_BUS_ADDRESS="$bus_adresse" env --default-signal=TERM,INT,HUP "$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement"
fenetre=$(attendre_la_principale 20) || echouer "la fenetre principale ne s'affiche pas"
kill -KILL "$bus_pid"
terminer 30
verifier "le bus perdu, le programme sort de lui-meme avec 0 (statut $statut)" test "$statut" -eq 0
verifier "le bus perdu, une ligne le dit" grep -qF '[coquille] fin de la session' "$journal"
verifier "aucune erreur de memoire ni d'assertion" bash -c "! grep -qE 'CRITICAL|Segmentation|AddressSanitizer|runtime error' '$journal'"
bilan

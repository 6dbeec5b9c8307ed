#!/usr/bin/env bash
# Fault (run by session.sh): the Discord client restarted under the running
# program. The presence the page asked for comes back on the new client
# within the presence thread's period (two passes at most: one finds the old
# connection dead, the next connects again).
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
pair=${QUILLMOOR_E2E_PAIR:?le pair Discord}
trap 'arreter $(jobs -p)' EXIT

# discord N : a Discord client (the test peer) whose output is discord-N.json.
discord() {
  "$pair" "$XDG_RUNTIME_DIR" --attente 120 >"$travail/discord-$1.json" 2>"$travail/discord-$1.log" &
  discord_pid=$!
  attendre_la_ligne "$travail/discord-$1.json" pret 10 || echouer "le client Discord $1 n'ecoute pas"
}
# activites N : the details of the activities client N received, once its connection ended.
activites() {
  tail -n 1 "$travail/discord-$1.json" | python3 -c '
import json, sys
vu = json.loads(sys.stdin.read() or "{}")
print(" ".join(((c.get("args") or {}).get("activity") or {}).get("details", "-")
               for c in vu.get("commandes", []) if c.get("cmd") == "SET_ACTIVITY"))'
}

discord 1
journal="$travail/quillmoor.log"
"$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement"
"$programme" 'brenvik://autotest/bureau/presence?details=premier' >/dev/null 2>&1
attendre_la_ligne "$journal" '[autotest] presence=premier:null' 10 || echouer "la page ne demande pas sa presence"
verifier "la coquille se connecte a Discord" attendre_la_ligne "$journal" '[presence] connecte a Discord' 20

# Discord goes away (killed: no close frame) and comes back.
kill -KILL "$discord_pid"
wait "$discord_pid" 2>/dev/null || true
debut=$SECONDS
discord 2
# The presence thread sends its unchanged status again every 15 s (11 + 4):
# that pass finds the dead connection and connects to the new client.
fin=$((SECONDS + 20))
while [ "$(grep -cF '[presence] connecte a Discord' "$journal")" -lt 2 ] && [ $SECONDS -lt $fin ]; do sleep 0.2; done
verifier "la presence revient sur le nouveau client Discord ($((SECONDS - debut)) s)" \
  test "$(grep -cF '[presence] connecte a Discord' "$journal")" -ge 2
verifier "la connexion perdue est dite" grep -qE '^\[presence\] ' <(grep -vF -e 'connecte a Discord' "$journal")
# The program's end closes the connection: the new client says what it saw.
kill -TERM "$pid"
wait "$pid" || true
attendre_que eval 'test "$(wc -l <"$travail/discord-2.json")" -ge 2' || echouer "le client Discord 2 ne dit pas ce qu'il a vu"
verifier "le nouveau client recoit la presence demandee ($(activites 2))" bash -c '[[ " $1 " == *" premier "* ]]' _ "$(activites 2)"
bilan

#!/usr/bin/env bash
# Fault (run by session.sh): two launches at the same instant (a double click,
# a link opened while the program starts). One instance runs; the other hands
# its link over and ends with 0.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
trap 'arreter $(jobs -p)' EXIT

# Each waits on a fifo of its own; closing both write ends lets them go
# together.
for n in 1 2; do
  mkfifo "$travail/depart$n"
  (read -r _ <"$travail/depart$n" || true; exec "$programme" "brenvik://autotest/lancement/$n") \
    >"$travail/lancement$n.log" 2>&1 &
  eval "pid$n=$!"
done
exec 5>"$travail/depart1" 6>"$travail/depart2"
exec 5>&- 6>&-

# The one that stays is the one whose page comes up.
fin=$((SECONDS + 60))
premier=""
while [ -z "$premier" ] && [ $SECONDS -lt $fin ]; do
  for n in 1 2; do grep -qF '[autotest] fin=null' "$travail/lancement$n.log" && premier=$n; done
  sleep 0.1
done
[ -n "$premier" ] || echouer "aucune page n'a fini son lancement"
second=$((3 - premier))
eval "pid_second=\$pid$second pid_premier=\$pid$premier"
set +e
wait "$pid_second"
statut=$?
set -e
journal="$travail/lancement$premier.log"
verifier "le second lancement se termine avec 0 (statut $statut)" test "$statut" -eq 0
verifier "une seule instance tourne" test "$(instances_de_la_session "$programme")" -eq 1
# The second's link reaches the page: as a new link, or, when it came before
# the page listened, as the link of the launch (which it then replaces).
lien_du_second() {
  grep -qF -e "[autotest] lien=[\"brenvik://autotest/lancement/$second\"]" \
    -e "[autotest] liens_actuels=[\"brenvik://autotest/lancement/$second\"]" "$journal"
}
verifier "le lien du second lancement arrive a la page" attendre_que lien_du_second
verifier "une seule fenetre, la principale" attendre_que eval 'test "$(nombre_de_fenetres_visibles)" -eq 1'
verifier "le premier continue" kill -0 "$pid_premier"
bilan

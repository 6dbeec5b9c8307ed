#!/usr/bin/env bash
# End-to-end (run by session.sh): a signed bundle stored for the next launch whose
# pages never confirm (the test pages do not call interface_prete). It is served on
# trial, refused once its shortened trial has run out, and the shell restarts
# itself, then serves the embedded pages.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
# Closing the window puts it into the tray, which a panel shows.
demarrer_le_plateau

construction=$(dirname "$programme")
pages=$(pages_en_serie "$construction" 9)
dossier="$XDG_DATA_HOME/fr.brenvik.dashboard/interface"
archive="$dossier/$pages.tar.gz"
mkdir -p "$dossier"
plier_et_signer "$construction" pages/dist "$archive"

journal="$QUILLMOOR_E2E_TRAVAIL/quillmoor.log"
# Test builds only: three seconds of visible window instead of thirty.
QUILLMOOR_ESSAI_S=3 "$programme" >"$journal" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

attendre_la_ligne "$journal" "[interface] $pages chargee, a l'essai" 60 || echouer "le paquet n'est pas charge a l'essai"
verifier "les pages viennent du paquet" attendre_la_ligne "$journal" "[autotest] version_interface=\"$pages\"" 60
verifier "sans confirmation le paquet est refuse et la coquille redemarre" \
  attendre_la_ligne "$journal" "[interface] $pages refusee : la page n'a pas demarre en 3 s, redemarrage" 60
verifier "la nouvelle instance sert les pages embarquees" \
  attendre_la_ligne "$journal" '[autotest] version_interface=null' 60
verifier "le redemarrage remplace le programme dans le meme processus" kill -0 "$pid"
verifier "la nouvelle instance ne charge aucun paquet" test "$(grep -c 'chargee' "$journal")" -eq 1
verifier "le paquet refuse est retire" test ! -e "$archive" -a ! -e "$archive.sig"
attendu=$(printf '{\n  "confirmee": null,\n  "essai": null,\n  "refusees": [\n    "%s"\n  ]\n}' "$pages")
verifier "etat.json liste $pages parmi les refusees" test "$(cat "$dossier/etat.json")" = "$attendu"
verifier "etat.json sans fin de ligne" test "$(tail -c 1 "$dossier/etat.json")" = "}"
echo "# $(grep -F '[interface]' "$journal" | tr '\n' ' ')"

bilan

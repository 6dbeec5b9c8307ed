#!/usr/bin/env bash
# End-to-end (run by session.sh): a newer interface bundle published by a local
# HTTPS service. While the window is open it is only downloaded and stored;
# once the window is closed to the tray, the shell restarts itself hidden and
# serves the new bundle on trial.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
# Closing the window puts it into the tray, which a panel shows.
demarrer_le_plateau
serveur=${QUILLMOOR_E2E_SERVEUR:?le serveur de versions}
travail=$QUILLMOOR_E2E_TRAVAIL
construction=$(dirname "$programme")
pages=$(pages_en_serie "$construction" 9)

sh "$ici/../../scripts/ca-de-test.sh" "$travail/ca" >/dev/null 2>&1 || echouer "CA de test"
export SSL_CERT_FILE="$travail/ca/ca.pem" no_proxy=127.0.0.1,localhost

publie="$travail/publie"
mkdir -p "$publie/updates"
# On a port the system picks; the manifest names it.
"$serveur" 0 "$travail/ca/serveur.pem" "$travail/ca/serveur.key" "$publie" >"$travail/serveur.log" 2>&1 &
service=$!
trap 'arreter $service' EXIT
port=$(attendre_le_port "$travail/serveur.log" "pret " 10) || echouer "le service ne demarre pas"
plier_et_signer "$construction" pages/dist "$publie/$pages.tar.gz"
# Published only once the main window is visible: a main window still hidden
# behind the splash counts as closed.
"$construction/quillmoor-paquet" publication interface "$publie/$pages.tar.gz" --url "https://127.0.0.1:$port/$pages.tar.gz" \
  --signature "$publie/$pages.tar.gz.sig" -p "$ici/../fixtures/cle-test.pub" -o "$travail/interface.json" \
  || echouer "le manifeste n'a pas pu etre ecrit"

dossier="$XDG_DATA_HOME/fr.brenvik.dashboard/interface"
journal="$travail/quillmoor.log"
QUILLMOOR_INTERFACE_MANIFESTE="https://127.0.0.1:$port/updates/interface.json" QUILLMOOR_VEILLE_MAJ_S=3 \
  "$programme" >"$journal" 2>&1 &
pid=$!
trap 'arreter $pid $service' EXIT

verifier "les pages embarquees sont servies d'abord" attendre_la_ligne "$journal" '[autotest] version_interface=null' 60
fenetre=$(attendre_la_principale 30) || echouer "la fenetre principale ne s'affiche pas"
verifier "sans manifeste publie, rien n'est telecharge" test ! -e "$dossier"
mv "$travail/interface.json" "$publie/updates/interface.json"
attendre_la_ligne "$journal" "[interface] $pages telechargee" 60 || echouer "le paquet n'est pas telecharge"
verifier "le paquet est range avec sa signature" \
  test "$(cd "$dossier" && ls -A | tr '\n' ' ')" = "$pages.tar.gz $pages.tar.gz.sig "
verifier "l'archive rangee est celle publiee" cmp -s "$dossier/$pages.tar.gz" "$publie/$pages.tar.gz"
verifier "fenetre ouverte : le paquet attend, pas de redemarrage" \
  test "$(grep -c 'redemarrage' "$journal")" -eq 0

wmctrl -i -c "$fenetre"
verifier "fermer la principale la cache" attendre_que_la_fenetre_disparaisse 'Quillmoor' 10
verifier "fenetre fermee : la coquille redemarre pour le paquet pret" \
  attendre_la_ligne "$journal" "[interface] $pages prete, fenetre fermee : redemarrage" 30
verifier "le nouveau lancement sert le paquet a l'essai" \
  attendre_la_ligne "$journal" "[interface] $pages chargee, a l'essai" 60
verifier "les pages viennent du paquet" attendre_la_ligne "$journal" "[autotest] version_interface=\"$pages\"" 60
verifier "le redemarrage remplace le programme dans le meme processus" kill -0 "$pid"
verifier "le redemarrage reste cache" test "$(nombre_de_fenetres_visibles)" -eq 0
verifier "la marque du redemarrage cache est consommee" \
  test ! -e "$XDG_CONFIG_HOME/fr.brenvik.dashboard/redemarrage-cache"
verifier "etat.json note l'essai" grep -qF "\"version\": \"$pages\"" "$dossier/etat.json"
echo "# $(grep -F '[interface]' "$journal" | tr '\n' ' ')"
bilan

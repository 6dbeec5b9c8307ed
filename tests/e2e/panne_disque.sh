#!/usr/bin/env bash
# Fault (run by session.sh): the disk full under the program's data folders
# (each a small tmpfs of its own) while it stores a downloaded bundle, its
# window placement, the interface state at a new launch and the hidden
# restart's mark. Each write fails with a line saying so, the files already
# there stay whole, nothing half-written is left, and the program runs on.
# Mounting needs root: without it the scenario is skipped (77).
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
serveur=${QUILLMOOR_E2E_SERVEUR:?le serveur de versions}
travail=$QUILLMOOR_E2E_TRAVAIL
construction=$(dirname "$programme")
# Two bundles of this build's series, the second newer.
p1=$(pages_en_serie "$construction" 9)
p2=$(pages_en_serie "$construction" 10)

reglages="$XDG_CONFIG_HOME/fr.brenvik.dashboard"
donnees="$XDG_DATA_HOME/fr.brenvik.dashboard"
mkdir -p "$reglages" "$donnees"
montes=()
demonter() { local m; for m in "${montes[@]}"; do umount -l "$m" 2>/dev/null || true; done; }
for d in "$reglages" "$donnees"; do
  mount -t tmpfs -o size=2m,mode=700 quillmoor-plein "$d" 2>/dev/null || { echo "# sans droit de monter un tmpfs"; exit 77; }
  montes+=("$d")
done
trap 'arreter $(jobs -p); demonter' EXIT

# remplir DOSSIER : takes every free block of its file system.
remplir() { dd if=/dev/zero of="$1/.plein" bs=4k 2>/dev/null || true; sync; }
vider() { rm -f "$1/.plein"; }

# What the program already keeps.
printf '{"x":100,"y":80,"largeur":1000,"hauteur":640,"agrandie":false}' >"$reglages/fenetre.json"
mkdir -p "$donnees/interface"
printf '{\n  "confirmee": null,\n  "essai": null,\n  "refusees": [\n    "1.0.0"\n  ]\n}' >"$donnees/interface/etat.json"
cp "$reglages/fenetre.json" "$travail/fenetre.avant"
cp "$donnees/interface/etat.json" "$travail/etat.avant"
entiers() {
  cmp -s "$reglages/fenetre.json" "$travail/fenetre.avant" && cmp -s "$donnees/interface/etat.json" "$travail/etat.avant"
}

# Newer bundles, published by a local service: $p1 first, $p2 later.
sh "$ici/../../scripts/ca-de-test.sh" "$travail/ca" >/dev/null 2>&1 || echouer "CA de test"
export SSL_CERT_FILE="$travail/ca/ca.pem" no_proxy=127.0.0.1,localhost
publie="$travail/publie"
mkdir -p "$publie/updates"
"$serveur" 0 "$travail/ca/serveur.pem" "$travail/ca/serveur.key" "$publie" >"$travail/serveur.log" 2>&1 &
port=$(attendre_le_port "$travail/serveur.log" "pret " 10) || echouer "le service ne demarre pas"
cle="$ici/../fixtures/cle-test.key"
for v in "$p1" "$p2"; do
  "$construction/quillmoor-paquet" plier "$construction/pages/dist" "$v" 0.0.1 -o "$publie/$v.tar.gz" \
    || echouer "le paquet $v n'a pas pu etre plie"
  "$construction/quillmoor-paquet" signer "$publie/$v.tar.gz" --interface "$v" -s "$cle" -o "$publie/$v.tar.gz.minisig" \
    </dev/null || echouer "le paquet $v n'a pas pu etre signe"
  "$construction/quillmoor-paquet" publication interface "$publie/$v.tar.gz" --url "https://127.0.0.1:$port/$v.tar.gz" \
    -p "$ici/../fixtures/cle-test.pub" -o "$travail/interface-$v.json" || echouer "le manifeste $v n'a pas pu etre ecrit"
done
publier() { cp "$travail/interface-$1.json" "$publie/updates/interface.json.tmp" && mv "$publie/updates/interface.json.tmp" "$publie/updates/interface.json"; }
publier $p1

# The settings folder full from the start; the bundles' folder still has room.
remplir "$reglages"
journal="$travail/quillmoor.log"
# A panel's tray: a closed window goes there, and the watch may restart hidden.
demarrer_le_plateau
QUILLMOOR_INTERFACE_MANIFESTE="https://127.0.0.1:$port/updates/interface.json" QUILLMOOR_VEILLE_MAJ_S=2 \
  "$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement"
fenetre=$(attendre_la_principale 30) || echouer "la fenetre principale ne s'affiche pas"
attendre_la_ligne "$journal" "[interface] $p1 telechargee" 30 || echouer "le paquet $p1 n'est pas range"
cp "$donnees/interface/$p1.tar.gz" "$travail/$p1.avant"

# 1. The bundles' folder full: $p2 cannot be stored; $p1 stays whole.
remplir "$donnees"
publier $p2
verifier "disque plein : le paquet n'est pas range, une ligne le dit" \
  attendre_la_ligne "$journal" "[interface] $p2 : No space left on device" 30
verifier "disque plein : ni morceau ni signature seule" \
  test -z "$(find "$donnees" -name '*.part' -o -name "$p2*")"
verifier "disque plein : le paquet deja range reste entier" cmp -s "$donnees/interface/$p1.tar.gz" "$travail/$p1.avant"

# 2. The placement cannot be written: closing the window (which saves it)
#    keeps the previous file whole.
wmctrl -i -r "$fenetre" -b remove,maximized_vert,maximized_horz
attendre_que bash -c "! xprop -id $fenetre _NET_WM_STATE | grep -q MAXIMIZED" || echouer "la fenetre reste agrandie"
wmctrl -i -c "$fenetre"
attendre_que_la_fenetre_disparaisse 'Quillmoor' 10 || echouer "fermer la principale ne la cache pas"
verifier "disque plein : la place n'est pas ecrite, une ligne le dit" \
  attendre_la_ligne "$journal" '[fenetre] place non enregistree : No space left on device' 10
verifier "disque plein : fenetre.json et etat.json restent entiers" entiers
verifier "disque plein : le programme tient" kill -0 "$pid"

# 3. $p2 withdrawn: with the window closed the watch restarts the program
#    hidden to serve $p1. Neither the restart's mark nor the new trial's
#    state can be written; the restart goes ahead all the same.
publier $p1
verifier "disque plein : le redemarrage cache se fait quand meme" \
  attendre_la_ligne "$journal" "[interface] $p1 prete, fenetre fermee : redemarrage" 30
verifier "disque plein : la marque du redemarrage n'est pas posee, une ligne le dit" \
  attendre_la_ligne "$journal" '[maj] marque du redemarrage cache non posee' 10
verifier "disque plein : l'etat de l'essai n'est pas ecrit, une ligne le dit" \
  attendre_la_ligne "$journal" '[interface] etat non ecrit : No space left on device' 60
verifier "disque plein : etat.json et fenetre.json restent entiers" entiers
verifier "le nouveau lancement sert le paquet" attendre_la_ligne "$journal" "[autotest] version_interface=\"$p1\"" 60
verifier "aucun morceau laisse" test -z "$(find "$reglages" "$donnees" -name '*.part')"
verifier "le programme tient jusqu'au bout" kill -0 "$pid"
echo "# $(grep -F -e '[interface]' -e '[fenetre]' -e '[maj] marque' "$journal" | tr '\n' ' ')"
bilan

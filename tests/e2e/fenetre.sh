#!/usr/bin/env bash
# End-to-end (run by session.sh): the launch splash, the main mode, a placement
# kept across a quit and a relaunch, and closing that only hides the window.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"

journal="$QUILLMOOR_E2E_TRAVAIL/quillmoor.log"
place="$XDG_CONFIG_HOME/fr.brenvik.dashboard/fenetre.json"
"$programme" >"$journal" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement"
fenetre=$(attendre_la_principale 30) || {
  xdotool search --name '^Quillmoor$' 2>/dev/null | while read -r id; do
    echo "# fenetre $id : $(geometrie "$id") visible=$(xwininfo -id "$id" | grep -o 'Map State: .*')" >&2
  done
  echouer "la fenetre principale ne s'affiche pas"
}
verifier "le splash se ferme et il ne reste que la principale" attendre_que eval 'test "$(nombre_de_fenetres_visibles)" -eq 1'
verifier "le mode principal agrandit la fenetre" attendre_que est_maximisee "$fenetre"

# The shell's own moves during the first second of the main mode are not kept.
sleep 1.2
wmctrl -i -r "$fenetre" -b remove,maximized_vert,maximized_horz
attendre_que bash -c "! xprop -id $fenetre _NET_WM_STATE | grep -q MAXIMIZED" || true
xdotool windowsize --sync "$fenetre" 1000 640
xdotool windowmove --sync "$fenetre" 130 90
attendre_que bash -c "xdotool getwindowgeometry --shell $fenetre | grep -qx 'WIDTH=1000'" || true
avant=$(geometrie "$fenetre")

# Closing hides: the process stays and the placement is written.
wmctrl -i -c "$fenetre"
verifier "fermer la principale la cache" attendre_que_la_fenetre_disparaisse 'Quillmoor' 10
verifier "le processus continue apres la fermeture" kill -0 "$pid"
verifier "la place est ecrite a la fermeture" attendre_que grep -q '"largeur":1000,"hauteur":640,"agrandie":false}' "$place"

# Back through a second launch, then the page's own quit: status 0.
"$programme" >/dev/null 2>&1
fenetre=$(attendre_la_principale 10) || echouer "le second lancement ne ramene pas la fenetre"
xdotool windowactivate --sync "$fenetre" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+shift+q
set +e
attendre_que bash -c "! kill -0 $pid 2>/dev/null"
wait "$pid"
statut=$?
set -e
verifier "quitter termine le processus avec 0" test "$statut" -eq 0

# Relaunch: maximized again, and restoring gives back the kept geometry.
"$programme" >>"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60
fenetre=$(attendre_la_principale 20) || echouer "la fenetre ne revient pas au second demarrage"
verifier "au relancement la fenetre est agrandie" attendre_que est_maximisee "$fenetre"
wmctrl -i -r "$fenetre" -b remove,maximized_vert,maximized_horz
verifier "restauree, elle revient ou elle etait" attendre_que eval 'test "$(geometrie "$fenetre")" = "$avant"'
echo "# avant : $avant ; apres : $(geometrie "$fenetre")"

bilan

#!/usr/bin/env bash
# End-to-end (run by session.sh): the launch splash, the main mode, a placement
# kept across a quit and a relaunch, and closing that only hides the window.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
# Closing the window puts it into the tray, which a panel shows.
demarrer_le_plateau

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
# The window belongs to its launcher: both halves of WM_CLASS are the class
# the launcher declares, its own id.
classe_du_lanceur=$(sed -n 's/^StartupWMClass=//p' "$ici/../../packaging/linux/fr.brenvik.dashboard.desktop")
classe=$(xprop -id "$fenetre" WM_CLASS)
echo "# $classe ; StartupWMClass=$classe_du_lanceur"
verifier "WM_CLASS est celui que declare le lanceur" \
  test "$classe" = "WM_CLASS(STRING) = \"$classe_du_lanceur\", \"$classe_du_lanceur\""
verifier "le lanceur declare son propre identifiant" test "$classe_du_lanceur" = fr.brenvik.dashboard

# The user's placement, kept once the window is closed. The shell keeps none of
# the moves of the main mode's first second (its own): a close within it writes
# nothing, and the window, brought back by a second launch, is placed again.
placer() {
  wmctrl -i -r "$fenetre" -b remove,maximized_vert,maximized_horz
  attendre_que bash -c "! xprop -id $fenetre _NET_WM_STATE | grep -q MAXIMIZED" \
    || echouer "la fenetre ne quitte pas l'etat agrandi"
  xdotool windowsize --sync "$fenetre" 1000 640
  xdotool windowmove --sync "$fenetre" 130 90
  attendre_que bash -c "xdotool getwindowgeometry --shell $fenetre | grep -qx 'WIDTH=1000'" \
    || echouer "la fenetre ne prend pas la taille demandee : $(geometrie "$fenetre")"
}
place_ecrite() { grep -q '"largeur":1000,"hauteur":640,"agrandie":false}' "$place" 2>/dev/null; }
fin=$((SECONDS + 30))
while :; do
  placer
  avant=$(geometrie "$fenetre")
  # Closing hides: the process stays and the placement is written.
  wmctrl -i -c "$fenetre"
  attendre_que_la_fenetre_disparaisse 'Quillmoor' 10 || echouer "fermer la principale ne la cache pas"
  # Written before the window is hidden.
  place_ecrite && break
  [ $SECONDS -lt $fin ] || break
  echo "# fermee avant que la coquille ne retienne les deplacements : rien d'ecrit, on recommence"
  "$programme" >/dev/null 2>&1
  fenetre=$(attendre_la_principale 10) || echouer "un second lancement ne ramene pas la fenetre"
done
verifier "fermer la principale la cache" test "$(nombre_de_fenetres_visibles)" -eq 0
verifier "le processus continue apres la fermeture" kill -0 "$pid"
verifier "la place est ecrite a la fermeture" place_ecrite

# Back through a second launch; Ctrl+W, as in any desktop program, closes
# the window, which the process keeps; back again, then the page's own quit:
# status 0.
"$programme" >/dev/null 2>&1
fenetre=$(attendre_la_principale 10) || echouer "le second lancement ne ramene pas la fenetre"
xdotool windowactivate --sync "$fenetre" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+w
verifier "Ctrl+W cache la fenetre" attendre_que_la_fenetre_disparaisse 'Quillmoor' 10
verifier "apres Ctrl+W le processus continue" kill -0 "$pid"
"$programme" >/dev/null 2>&1
fenetre=$(attendre_la_principale 10) || echouer "un lancement ne ramene pas la fenetre apres Ctrl+W"
xdotool windowactivate --sync "$fenetre" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+shift+q
set +e
attendre_que bash -c "! kill -0 $pid 2>/dev/null"
wait "$pid"
statut=$?
set -e
verifier "quitter termine le processus avec 0" test "$statut" -eq 0

# Relaunch: maximized again, and restoring gives back the kept geometry.
journal="$QUILLMOOR_E2E_TRAVAIL/relance.log"
"$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement au relancement"
fenetre=$(attendre_la_principale 20) || echouer "la fenetre ne revient pas au second demarrage"
verifier "au relancement la fenetre est agrandie" attendre_que est_maximisee "$fenetre"
wmctrl -i -r "$fenetre" -b remove,maximized_vert,maximized_horz
verifier "restauree, elle revient ou elle etait" attendre_que eval 'test "$(geometrie "$fenetre")" = "$avant"'
echo "# avant : $avant ; apres : $(geometrie "$fenetre")"

# Back to the door (a sign-out) from the dashboard, maximized or restored at a
# size of the user's: the entry geometry every time, fixed and centred in the
# work area (the whole 1280 x 800 screen: openbox keeps no panel).
piloter() { "$programme" "brenvik://autotest/fenetre/$1" >/dev/null 2>&1; }
cadre_a_gauche_et_en_haut() {
  xprop -id "$fenetre" _NET_FRAME_EXTENTS | sed -n 's/.*= \([0-9]*\), [0-9]*, \([0-9]*\), [0-9]*$/\1 \2/p'
}
porte_en_place() {
  local infos x y gauche haut
  infos=$(xwininfo -id "$fenetre") || return 1
  grep -q '^  Width: 860$' <<<"$infos" && grep -q '^  Height: 640$' <<<"$infos" || return 1
  x=$(sed -n 's/^  Absolute upper-left X: *//p' <<<"$infos")
  y=$(sed -n 's/^  Absolute upper-left Y: *//p' <<<"$infos")
  read -r gauche haut <<<"$(cadre_a_gauche_et_en_haut)"
  # The frame's corner, centred: ((1280 - 860) / 2, (800 - 640) / 2).
  [ $((x - ${gauche:-0})) -eq 210 ] && [ $((y - ${haut:-0})) -eq 80 ]
}
taille_fixe() {
  xprop -id "$fenetre" WM_NORMAL_HINTS | grep -q 'program specified minimum size: 860 by 640' &&
    xprop -id "$fenetre" WM_NORMAL_HINTS | grep -q 'program specified maximum size: 860 by 640'
}
for depart in agrandie restauree; do
  entrees=$(grep -cF '[autotest] entree=null' "$journal" || true)
  if [ "$depart" = agrandie ]; then
    wmctrl -i -r "$fenetre" -b add,maximized_vert,maximized_horz
    attendre_que est_maximisee "$fenetre" || echouer "la fenetre ne s'agrandit pas"
  else
    principales=$(grep -cF '[autotest] principale=null' "$journal" || true)
    piloter principale
    attendre_que eval 'test "$(grep -cF "[autotest] principale=null" "$journal")" -gt $principales' \
      || echouer "la page ne repasse pas au mode principal"
    attendre_que est_maximisee "$fenetre" || echouer "le mode principal n'agrandit pas la fenetre"
    wmctrl -i -r "$fenetre" -b remove,maximized_vert,maximized_horz
    attendre_que bash -c "! xprop -id $fenetre _NET_WM_STATE | grep -q MAXIMIZED" || echouer "la fenetre reste agrandie"
    xdotool windowsize --sync "$fenetre" 1000 700
  fi
  piloter entree
  attendre_que eval 'test "$(grep -cF "[autotest] entree=null" "$journal")" -gt $entrees' \
    || echouer "la page ne passe pas au mode d'entree"
  attendre_que porte_en_place || true
  verifier "porte depuis la fenetre $depart : 860 x 640, centree ($(xwininfo -id "$fenetre" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' '))" \
    porte_en_place
  verifier "porte depuis la fenetre $depart : plus agrandie" bash -c "! xprop -id $fenetre _NET_WM_STATE | grep -q MAXIMIZED"
  verifier "porte depuis la fenetre $depart : taille fixe" attendre_que taille_fixe
done

# The panel goes: a closed window can no longer hide into the tray. It stays
# minimized in the task bar, and closing it again there quits.
kill "$veilleur_pid"
wait "$veilleur_pid" 2>/dev/null || true
sans_veilleur() {
  ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher >/dev/null 2>&1
}
attendre_que sans_veilleur || echouer "le StatusNotifierWatcher reste sur le bus"
reduite() { xprop -id "$fenetre" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }
wmctrl -i -c "$fenetre"
verifier "sans zone de notification, fermer la reduit" attendre_que reduite
verifier "et le dit une fois" attendre_la_ligne "$journal" \
  "[plateau] aucune zone de notification : la fenetre fermee reste reduite dans la barre des taches, et la fermer encore quitte Quillmoor" 10
verifier "le processus continue" kill -0 "$pid"
wmctrl -i -c "$fenetre"
set +e
attendre_que bash -c "! kill -0 $pid 2>/dev/null"
wait "$pid"
statut=$?
set -e
verifier "fermee encore, elle quitte avec 0" test "$statut" -eq 0

bilan

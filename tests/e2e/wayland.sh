#!/usr/bin/env bash
# End-to-end (run by session.sh under a headless Wayland compositor, sway or
# mutter): the program as a native Wayland client. The splash then the door at
# the entry size; the main mode; closing that hides and the tray that shows
# again; a second launch that brings the window forward with the launcher's
# activation token, and one whose token the compositor refuses; the quit guard
# from the tray; the size kept across a quit and restored (the position is the
# compositor's); an absent compositor. Sway is read from outside (its tree,
# grim's screenshots); mutter offers no remote view, so there the program's own
# view of its window (the test pages' `etat` line) is read instead, and the
# focus, which only the compositor knows without a keyboard, is not checked.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
racine=$(cd "$ici/../.." && pwd)
source "$ici/commun.sh"
source "$ici/compositeurs.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
compositeur=$QUILLMOOR_E2E_COMPOSITEUR
echelle=${QUILLMOOR_E2E_ECHELLE:-1}
construction=$(dirname "$programme")
captures=${QUILLMOOR_E2E_CAPTURES:-$construction/captures-e2e}
mkdir -p "$captures"
prefixe="$captures/wayland-$compositeur-$echelle"
place="$XDG_CONFIG_HOME/fr.brenvik.dashboard/fenetre.json"
identifiant=fr.brenvik.dashboard
jeton_pour_un_lancement=${QUILLMOOR_E2E_JETON:-$construction/quillmoor-jeton-wayland}
trap 'arreter $(jobs -p)' EXIT
echo "# $compositeur, echelle $echelle, WAYLAND_DISPLAY=$WAYLAND_DISPLAY"

# ---- No compositor at the given socket: GTK's own message and status, at once.
set +e
WAYLAND_DISPLAY="$travail/absent" timeout 30 "$programme" >"$travail/sans-compositeur.log" 2>&1
statut=$?
set -e
verifier "sans compositeur, le programme s'arrete avec le statut 1 (pas d'attente sans fin : $statut)" \
  test "$statut" -eq 1
verifier "sans compositeur, GTK dit qu'il ne peut pas ouvrir l'affichage" \
  grep -qF "cannot open display" "$travail/sans-compositeur.log"

# The panel's side of the tray icon.
"${QUILLMOOR_E2E_VEILLEUR:-$construction/quillmoor-veilleur-sni}" >"$travail/veilleur.log" 2>&1 &
attendre_la_ligne "$travail/veilleur.log" pret 10 || echouer "le StatusNotifierWatcher ne demarre pas"

# The program's own view of its main window, through the test pages.
etat_vu_par_le_programme() {
  local avant fin
  avant=$(grep -cF '[autotest] etat=' "$journal" 2>/dev/null || true)
  "$programme" brenvik://autotest/fenetre/etat >/dev/null 2>&1 || return 1
  fin=$((SECONDS + 10))
  while [ $SECONDS -lt $fin ]; do
    if [ "$(grep -cF '[autotest] etat=' "$journal" 2>/dev/null || true)" -gt "$avant" ]; then
      grep -o '\[autotest\] etat=.*' "$journal" | tail -n 1 | sed 's/^\[autotest\] etat=//'
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# jamais_pendant SECONDES COMMANDE... : the check never holds over that time.
jamais_pendant() {
  local fin=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $fin ]; do
    "$@" && return 1
    sleep 0.1
  done
  return 0
}

# taille_logique : "LARGEUR HAUTEUR" of the main window in logical pixels, as
# the compositor has it (sway), or as the program has it (mutter).
taille_logique() {
  if [ "$compositeur" = sway ]; then
    local n
    n=$(fenetre_sway Quillmoor) && [ -n "$n" ] || return 1
    python3 -c 'import json, sys; r = json.loads(sys.argv[1])["window_rect"]; print(r["width"], r["height"])' "$n"
  else
    local e
    e=$(etat_vu_par_le_programme) || return 1
    python3 -c 'import json, sys; e = json.loads(sys.argv[1]); s = e["scaleFactor"]
print(e["size"]["width"] // s, e["size"]["height"] // s)' "$e"
  fi
}

# vu ATTRIBUT : true when the main window is so: "visible", "maximized" (a
# tiled window, for sway), and for sway only "focused" (headless, without a
# keyboard, no window hears that it has the focus: only sway can tell) and
# "floating".
vu() {
  if [ "$compositeur" = sway ]; then
    local n
    n=$(fenetre_sway Quillmoor)
    case $1 in
    visible) [ -n "$n" ] ;;
    focused) [ -n "$n" ] && python3 -c 'import json, sys; sys.exit(0 if json.loads(sys.argv[1])["focused"] else 1)' "$n" ;;
    maximized) [ -n "$n" ] && python3 -c 'import json, sys; sys.exit(1 if json.loads(sys.argv[1])["floating"] else 0)' "$n" ;;
    floating) [ -n "$n" ] && python3 -c 'import json, sys; sys.exit(0 if json.loads(sys.argv[1])["floating"] else 1)' "$n" ;;
    esac
  elif [ "$1" = visible ]; then
    # The page's own view: the program's, asked by a later launch, would show
    # the window.
    [ "$(grep -o '\[autotest\] visibilite=[a-z]*' "$journal" | tail -n 1)" != "[autotest] visibilite=hidden" ]
  else
    local e
    e=$(etat_vu_par_le_programme) || return 1
    python3 -c 'import json, sys; sys.exit(0 if json.loads(sys.argv[1])[sys.argv[2]] else 1)' "$e" "$1"
  fi
}

capture() {
  [ "$compositeur" = sway ] || return 0 # mutter offers clients no screenshot
  grim "$prefixe-$1.png" 2>>"$travail/grim.log" || echo "# capture $1 impossible"
}

# ---- 1. First launch on the door: the splash, then the entry window.
journal="$travail/quillmoor.log"
"$programme" brenvik://autotest/fenetre/porte >"$journal" 2>&1 &
pid=$!
splash=0
fin=$((SECONDS + 60))
while [ $SECONDS -lt $fin ] && ! grep -qF '[autotest] fin=null' "$journal"; do
  if [ "$compositeur" = sway ] && [ $splash -eq 0 ] && [ -n "$(fenetre_sway Quillmoor 240)" ]; then
    splash=1
  fi
  sleep 0.05
done
grep -qF '[autotest] fin=null' "$journal" || echouer "la page n'a pas fini son lancement"
[ "$compositeur" = sway ] && verifier "le splash s'affiche d'abord (240 x 240)" test $splash -eq 1
verifier "la page demande la fenetre d'entree" grep -qF '[autotest] entree=null' "$journal"
verifier "la porte s'ouvre a la taille d'entree, 860 x 640 en pixels logiques" \
  attendre_que eval 'test "$(taille_logique)" = "860 640"'
e=$(etat_vu_par_le_programme) || echouer "le programme ne dit pas l'etat de sa fenetre"
echo "# vue du programme : $e"
verifier "le programme compte la taille en pixels physiques (echelle $echelle)" \
  python3 -c 'import json, sys; e = json.loads(sys.argv[1]); n = int(sys.argv[2])
sys.exit(0 if e["scaleFactor"] == n and e["size"] == {"width": 860 * n, "height": 640 * n} else 1)' "$e" "$echelle"
if [ "$compositeur" = sway ]; then
  n=$(fenetre_sway Quillmoor)
  verifier "la fenetre d'entree flotte a sa taille fixe" vu floating
  swaymsg "[pid=$pid] resize set width 1000 px height 700 px" >/dev/null
  # Sway sizes its frame, the window keeps its own size.
  verifier "la fenetre d'entree refuse une autre taille" jamais_pendant 2 eval \
    'python3 -c "import json, sys; sys.exit(0 if json.loads(sys.argv[1])[\"size\"][\"width\"] != 860 * $echelle else 1)" "$(etat_vu_par_le_programme)"'
  app_id=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["app_id"])' "$n")
  echo "# app_id : $app_id"
  verifier "l'app_id Wayland est l'identifiant du lanceur ($identifiant.desktop)" test "$app_id" = "$identifiant"
  verifier "le lanceur existe sous ce nom" test -f "$racine/packaging/linux/$identifiant.desktop"
fi
verifier "une seule fenetre reste apres le splash" attendre_que eval \
  '[ "$compositeur" != sway ] || [ -z "$(fenetre_sway Quillmoor 240)" ]'
capture porte

# ---- 2. The main mode, asked by the page: resizable and larger (a tiling
# compositor keeps a window that was floating afloat, and maximizes nothing).
"$programme" brenvik://autotest/fenetre/principale >/dev/null 2>&1
attendre_la_ligne "$journal" '[autotest] principale=null' 10 || echouer "la page ne passe pas au mode principal"
# Sway leaves a floating window afloat and maximizes nothing: there the main
# window floats at the main size, centred on the output, all of it on screen.
if [ "$compositeur" != sway ]; then
  verifier "le mode principal agrandit la fenetre" attendre_que vu maximized
else
  centree_sur_la_sortie() {
    local n
    n=$(fenetre_sway Quillmoor) && [ -n "$n" ] || return 1
    swaymsg -t get_outputs | python3 -c '
import json, sys
n = json.loads(sys.argv[1]); c = n["rect"]; f = n["window_rect"]
r = dict(x=c["x"] + f["x"], y=c["y"] + f["y"], width=f["width"], height=f["height"])
s = [o["rect"] for o in json.load(sys.stdin) if o.get("active")][0]
print("#", c, f, "sur", s)
dedans = r["x"] >= s["x"] and r["y"] >= s["y"] and r["x"] + r["width"] <= s["x"] + s["width"] \
    and r["y"] + r["height"] <= s["y"] + s["height"]
centree = abs(2 * (r["x"] - s["x"]) + r["width"] - s["width"]) <= 2 \
    and abs(2 * (r["y"] - s["y"]) + r["height"] - s["height"]) <= 2
sys.exit(0 if n["floating"] and (r["width"], r["height"]) == (c["width"], c["height"]) == (1100, 760) and dedans
         and centree else 1)' "$n" >"$travail/centree.log"
  }
  verifier "la porte devenue principale flotte a 1100 x 760, centree, toute sur la sortie" attendre_que centree_sur_la_sortie
  tail -n 1 "$travail/centree.log"
  # Shown again to be placed anew, it keeps no size of that moment: on a first
  # launch there is no placement of the user's to write yet.
  verifier "le passage au mode principal n'enregistre aucune place : $(cat "$place" 2>/dev/null)" test ! -e "$place"
fi
verifier "en mode principal la fenetre est redimensionnable" attendre_que eval \
  'python3 -c "import json, sys; sys.exit(0 if json.loads(sys.argv[1])[\"resizable\"] else 1)" "$(etat_vu_par_le_programme)"'

# The user's size. The shell keeps none of the main mode's first second (its
# own moves): the user's comes after it.
sleep 1.2
if [ "$compositeur" = sway ]; then
  swaymsg "[pid=$pid] resize set width 1000 px height 640 px" >/dev/null
  attendu="1000 640"
else
  "$programme" brenvik://autotest/fenetre/basculer >/dev/null 2>&1 # leaves the maximized state
  attendu="1100 760"
fi
verifier "la fenetre prend la taille de l'utilisateur ($attendu)" attendre_que eval 'test "$(taille_logique)" = "$attendu"'
read -r largeur hauteur <<<"$attendu"

# ---- 3. Closing hides; the process stays and the size is written, in
# physical pixels; the tray's left click shows the window again.
if [ "$compositeur" = sway ]; then
  swaymsg "[pid=$pid] kill" >/dev/null
else
  "$programme" brenvik://autotest/fenetre/fermer >/dev/null 2>&1
fi
verifier "fermer la fenetre la cache" attendre_que eval '! vu visible'
verifier "le processus continue apres la fermeture" kill -0 "$pid"
ecrite="\"largeur\":$((largeur * echelle)),\"hauteur\":$((hauteur * echelle)),\"agrandie\":false}"
verifier "fenetre.json tient la taille en pixels physiques : $(cat "$place" 2>/dev/null)" \
  attendre_que grep -qF "$ecrite" "$place"
attendre_que grep -qF "StatusNotifierItem-$pid-1" "$travail/veilleur.log" || echouer "l'icone du plateau ne s'enregistre pas"
python3 "$ici/plateau.py" activer "$pid" || echouer "le clic sur l'icone du plateau n'arrive pas"
verifier "le clic sur l'icone du plateau montre la fenetre" attendre_que vu visible
capture principale

# ---- 4. A second launch, as a launcher starts it with an activation token,
# while another program has the focus: the window comes forward, focused.
autre_programme() {
  [ -n "${autre:-}" ] && arreter "$autre"
  "$jeton_pour_un_lancement" --fenetre >"$travail/autre.log" 2>&1 &
  autre=$!
  attendre_la_ligne "$travail/autre.log" 'fenetre montree' 10 || echouer "l'autre programme ne montre pas sa fenetre"
  [ "$compositeur" != sway ] || attendre_que eval '! vu focused' \
    || echouer "l'autre programme ne prend pas le focus a la fenetre"
}
second_lancement() {
  set +e
  timeout 30 env "$@" "$programme" >>"$travail/second.log" 2>&1
  statut=$?
  set -e
}
# The launcher asks for the token in answer to a key the user pressed in it
# (a virtual keyboard types it): the compositor binds the token to that input,
# as for a click in a real launcher. Mutter offers no virtual keyboard: there
# the token comes without input behind it, and the focus is not checked.
jeton_d_un_lanceur() {
  if [ "$compositeur" != sway ]; then
    "$jeton_pour_un_lancement"
    return
  fi
  "$jeton_pour_un_lancement" --apres-une-touche >"$travail/jeton" 2>"$travail/lanceur.log" &
  local lanceur=$!
  attendre_la_ligne "$travail/lanceur.log" 'fenetre montree' 10 || return 1
  wtype -s 300 -k F24 2>>"$travail/lanceur.log" || return 1
  wait "$lanceur" || return 1
  cat "$travail/jeton"
}
autre_programme
jeton=$(jeton_d_un_lanceur) || echouer "le compositeur ne donne pas de jeton d'activation"
[ "$compositeur" != sway ] || attendre_que eval '! vu focused' || echouer "le lanceur a laisse le focus a la fenetre"
second_lancement XDG_ACTIVATION_TOKEN="$jeton"
verifier "le second lancement avec un jeton se termine avec 0" test "$statut" -eq 0
if [ "$compositeur" = sway ]; then
  verifier "avec le jeton du lanceur, la fenetre passe devant et prend le focus" attendre_que vu focused
fi

# The same token again (spent), and a token the compositor never gave: it
# refuses them; the running program lives on and the launch still ends with 0.
for refuse in "$jeton" "jeton-inconnu-$RANDOM"; do
  autre_programme
  second_lancement XDG_ACTIVATION_TOKEN="$refuse"
  verifier "un jeton refuse ($refuse) : le second lancement se termine avec 0" test "$statut" -eq 0
  verifier "un jeton refuse : le premier processus continue" kill -0 "$pid"
  if [ "$compositeur" = sway ]; then
    verifier "un jeton refuse ne donne pas le focus" jamais_pendant 3 vu focused
  fi
done
# Without any token: the compositor decides; the program only has to live on.
autre_programme
second_lancement -u XDG_ACTIVATION_TOKEN -u DESKTOP_STARTUP_ID
verifier "sans jeton, le second lancement se termine avec 0" test "$statut" -eq 0
verifier "sans jeton, le premier processus continue" kill -0 "$pid"
if [ "$compositeur" = sway ]; then
  vu focused && echo "# sans jeton, sway donne le focus" || echo "# sans jeton, sway laisse le focus a l'autre programme"
fi
arreter "$autre"
verifier "une seule instance tourne" test "$(instances_de_la_session "$programme")" -eq 1

# ---- 5. The quit guard from the tray, armed: the page is asked first (the
# test pages, with nothing unsaved, then end the program with 0).
"$programme" brenvik://autotest/fenetre/garde >/dev/null 2>&1
attendre_la_ligne "$journal" '[autotest] garde=true' 10 || echouer "la page n'arme pas la garde"
if [ "$compositeur" = sway ]; then
  swaymsg "[pid=$pid] kill" >/dev/null
else
  "$programme" brenvik://autotest/fenetre/fermer >/dev/null 2>&1
fi
attendre_que eval '! vu visible' || echouer "la fenetre ne se cache pas"
python3 "$ici/plateau.py" quitter "$pid"
verifier "garde armee : Quitter du plateau demande a la page" attendre_la_ligne "$journal" '[autotest] bureau:quitter' 10
set +e
attendre_que eval '! kill -0 $pid 2>/dev/null'
wait "$pid"
statut=$?
set -e
verifier "la page, sans reglage en attente, termine le programme avec 0" test "$statut" -eq 0
# Sway tiles a window it maps again (the tray's Activate), and the program
# keeps the user's size for when it floats again. Whether GTK sees that tiled
# window as maximized changes as other windows come and go (seen at scale 2):
# on sway the flag is left out.
[ "$compositeur" != sway ] || ecrite=${ecrite%,\"agrandie\":false\}}
verifier "la taille est toujours la, en pixels physiques : $(cat "$place" 2>/dev/null)" grep -qF "$ecrite" "$place"

# ---- 6. Relaunch: the main mode at once, maximized (tiled, on sway); left
# that state, the window takes the kept size back.
journal="$travail/relance.log"
"$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement au relancement"
verifier "au relancement la fenetre est agrandie" attendre_que vu maximized
if [ "$compositeur" = sway ]; then
  verifier "le programme se voit agrandi" attendre_que eval \
    'python3 -c "import json, sys; sys.exit(0 if json.loads(sys.argv[1])[\"maximized\"] else 1)" "$(etat_vu_par_le_programme)"'
fi
capture relance
if [ "$compositeur" = sway ]; then
  swaymsg "[pid=$pid] floating enable" >/dev/null
else
  "$programme" brenvik://autotest/fenetre/basculer >/dev/null 2>&1
fi
verifier "sortie de l'etat agrandi, elle reprend la taille gardee ($largeur $hauteur)" \
  attendre_que eval 'test "$(taille_logique)" = "$largeur $hauteur"'
python3 "$ici/plateau.py" quitter "$pid"
set +e
attendre_que eval '! kill -0 $pid 2>/dev/null'
wait "$pid"
statut=$?
set -e
verifier "le programme relance se termine avec 0" test "$statut" -eq 0

# ---- Nothing X11-only ran: no GDK or GTK complaint in any of its output.
plaintes=$(cat "$travail"/quillmoor.log "$travail"/relance.log "$travail"/second.log 2>/dev/null |
  grep -E '(Gdk|Gtk)-(CRITICAL|WARNING)' || true)
verifier "aucune alerte GDK ni GTK du programme${plaintes:+ : $plaintes}" test -z "$plaintes"

bilan

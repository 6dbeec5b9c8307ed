# Headless Wayland compositors for the end-to-end scenarios, and what the
# scenarios read from them. Sourced by session.sh (which starts one) and by
# the scenarios (which read it).

# demarrer_le_compositeur sway|mutter DOSSIER ECHELLE JOURNAL : starts the
# compositor with one virtual output of 1280 × 800 logical pixels (sway) or
# 1920 × 1080 (mutter, which maximizes by itself a window nearly as tall as a
# smaller one) at that scale, its socket and runtime files in DOSSIER; exports WAYLAND_DISPLAY (the
# socket's absolute path) and, for sway, SWAYSOCK.
demarrer_le_compositeur() {
  local quoi=$1 dossier=$2 echelle=$3 journal=$4 fin
  local largeur=$((1280 * echelle)) hauteur=$((800 * echelle))
  local comme=()
  case $quoi in
  sway)
    cat >"$dossier/sway.conf" <<FIN
xwayland disable
output HEADLESS-1 mode ${largeur}x${hauteur} scale $echelle
# As GNOME and KDE do: a window whose launch carries a valid activation token
# takes the focus.
focus_on_window_activation focus
default_border none
default_floating_border none
FIN
    if [ "$(id -u)" -eq 0 ]; then
      chown -R nobody:nogroup "$dossier"
      comme=(setpriv --reuid=nobody --regid=nogroup --init-groups)
    fi
    chmod 700 "$dossier"
    env -i PATH="$PATH" HOME="$dossier" XDG_RUNTIME_DIR="$dossier" WLR_BACKENDS=headless WLR_RENDERER=pixman \
      WLR_LIBINPUT_NO_DEVICES=1 "${comme[@]}" sway -c "$dossier/sway.conf" >"$journal" 2>&1 &
    ;;
  mutter)
    # Its own bus: mutter owns GNOME's names there, apart from the scenario's.
    chmod 700 "$dossier"
    dbus-daemon --session --nofork --address="unix:path=$dossier/bus" >>"$journal" 2>&1 &
    fin=$((SECONDS + 10))
    until [ -S "$dossier/bus" ] || [ $SECONDS -ge $fin ]; do sleep 0.05; done
    [ $echelle -eq 1 ] || { echo "mutter: une echelle de $echelle n'est pas prise en charge ici" >>"$journal"; return 1; }
    largeur=1920 hauteur=1080
    env DBUS_SESSION_BUS_ADDRESS="unix:path=$dossier/bus" XDG_RUNTIME_DIR="$dossier" HOME="$dossier" \
      mutter --headless --wayland --no-x11 --virtual-monitor "${largeur}x${hauteur}" \
      --wayland-display "$dossier/wayland-q" >>"$journal" 2>&1 &
    ;;
  esac
  fin=$((SECONDS + 20))
  while [ $SECONDS -lt $fin ]; do
    local prise
    for prise in "$dossier"/wayland-*; do
      if [ -S "$prise" ]; then
        export WAYLAND_DISPLAY=$prise
        [ "$quoi" != sway ] && return 0
        for prise in "$dossier"/sway-ipc.*.sock; do
          [ -S "$prise" ] && swaymsg -s "$prise" -t get_version >/dev/null 2>&1 && {
            export SWAYSOCK=$prise
            return 0
          }
        done
      fi
    done
    sleep 0.05
  done
  echo "$quoi ne demarre pas" >>"$journal"
  return 1
}

# fenetre_sway TITRE [largeur_max] : prints, as JSON, sway's node of the
# visible window with that title (the largest one, or the first not wider than
# largeur_max), with its "floating" flag; nothing when there is none.
fenetre_sway() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
titre, limite = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else None
trouvees = []
def parcourir(n, flottante=False):
    if n.get("name") == titre and n.get("pid") and n.get("visible"):
        trouvees.append(dict(n, floating=flottante))
    for e in n.get("nodes", []):
        parcourir(e, flottante)
    for e in n.get("floating_nodes", []):
        parcourir(e, True)
parcourir(json.load(sys.stdin))
trouvees.sort(key=lambda n: -n["window_rect"]["width"])
if limite is not None:
    trouvees = [n for n in trouvees if n["window_rect"]["width"] <= limite] or trouvees[:0]
if trouvees:
    print(json.dumps(trouvees[0]))
' "$@"
}

# champ JSON EXPRESSION : one value of a JSON text, e.g. champ "$n" '["window_rect"]["width"]'.
champ() {
  python3 -c 'import json, sys; print(json.dumps(eval("json.loads(sys.argv[1])" + sys.argv[2])))' "$1" "$2"
}

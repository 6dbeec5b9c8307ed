# Helpers of the end-to-end scripts: waiting on events (never fixed sleeps as
# a synchronisation), checks and the closing count.
reussis=0
rates=0

echouer() {
  echo "ECHEC: $*" >&2
  for f in "$QUILLMOOR_E2E_TRAVAIL"/*.log; do echo "--- $f" >&2; tail -n 40 "$f" >&2; done
  echo "0 passed, 1 failed"
  exit 1
}

verifier() {
  local nom=$1; shift
  if "$@"; then
    echo "ok - $nom"; reussis=$((reussis + 1))
  else
    echo "not ok - $nom"; rates=$((rates + 1))
  fi
}

# attendre_la_ligne FICHIER TEXTE SECONDES
attendre_la_ligne() {
  local fin=$((SECONDS + $3))
  while [ $SECONDS -lt $fin ]; do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Prints the id of a visible window whose title is exactly $1.
attendre_la_fenetre_visible() {
  local fin=$((SECONDS + $2)) id
  while [ $SECONDS -lt $fin ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

attendre_que_la_fenetre_disparaisse() {
  local fin=$((SECONDS + $2))
  while [ $SECONDS -lt $fin ]; do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

# pages_en_serie CONSTRUCTION N : the version of a bundle of pages that follow
# this build's shell release, N-th of its series ("0.1.174+9"): above the
# build's own pages, below any later shell's.
pages_en_serie() {
  echo "$(grep -m1 '^QUILLMOOR_VERSION:' "$1/CMakeCache.txt" | cut -d= -f2)+$2"
}

# plier_et_signer CONSTRUCTION PAGES ARCHIVE : the build's pages (a folder under
# CONSTRUCTION) folded by its bundle tool into a bundle of the version its name
# gives (ARCHIVE is VERSION.tar.gz), for shells from 0.0.1 on, and signed by it
# with the test key; ARCHIVE.sig holds its signature text (Base64 of the
# minisign file), as the interface folder and the manifest carry it.
plier_et_signer() {
  local signature version
  version=$(basename "$3" .tar.gz)
  signature="$QUILLMOOR_E2E_TRAVAIL/$(basename "$3").minisig"
  "$1/quillmoor-paquet" plier "$1/$2" "$version" 0.0.1 -o "$3" \
    || echouer "le paquet $version n'a pas pu etre plie"
  "$1/quillmoor-paquet" signer "$3" --interface "$version" -s "$(dirname "${BASH_SOURCE[0]}")/../fixtures/cle-test.key" \
    -o "$signature" </dev/null || echouer "le paquet $version n'a pas pu etre signe"
  base64 -w0 "$signature" >"$3.sig"
}

# attendre_le_port FICHIER PREFIXE SECONDES : prints the port a server wrote
# in FICHIER on its line starting with PREFIXE (followed by the port, or by an
# address ending with it), once that line is there.
attendre_le_port() {
  local fin=$((SECONDS + $3)) ligne
  while [ $SECONDS -lt $fin ]; do
    ligne=$(grep -m1 -F -- "$2" "$1" 2>/dev/null || true)
    if [[ $ligne =~ ^"$2"([0-9]+)$ ]] || [[ $ligne =~ ^"$2"[^\ ]*:([0-9]+) ]]; then
      echo "${BASH_REMATCH[1]}"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# port_d_ecoute PID SECONDES : prints the TCP port PID listens on, once it does.
# Read from /proc: WebKitWebDriver takes --port=0 and lets the system choose,
# but never says which port it got.
port_d_ecoute() {
  python3 - "$1" "$2" <<'FIN'
import os, sys, time
pid, fin = sys.argv[1], time.monotonic() + float(sys.argv[2])
while time.monotonic() < fin:
    prises = set()
    try:
        descripteurs = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        sys.exit(1)  # the process is gone
    for d in descripteurs:
        try:
            cible = os.readlink(f"/proc/{pid}/fd/{d}")
        except OSError:
            continue  # closed meanwhile
        if cible.startswith("socket:["):
            prises.add(cible[8:-1])
    try:
        with open(f"/proc/{pid}/net/tcp") as f:
            for ligne in f.readlines()[1:]:
                champs = ligne.split()
                if champs[3] == "0A" and champs[9] in prises:  # 0A: LISTEN
                    print(int(champs[1].rsplit(":", 1)[1], 16))
                    sys.exit(0)
    except OSError:
        sys.exit(1)
    time.sleep(0.1)
sys.exit(1)
FIN
}

# servir_les_versions CONSTRUCTION PUBLIE : the local release service of the
# update scenarios, serving the folder PUBLIE over HTTPS on a port the system
# picks, with a test authority the program trusts; sets `origine` and
# `service`, and points the program at it (QUILLMOOR_ORIGINE_DE_TEST).
servir_les_versions() {
  local port
  sh "$(dirname "${BASH_SOURCE[0]}")/../../scripts/ca-de-test.sh" "$QUILLMOOR_E2E_TRAVAIL/ca" >/dev/null 2>&1 \
    || echouer "CA de test"
  export SSL_CERT_FILE="$QUILLMOOR_E2E_TRAVAIL/ca/ca.pem" no_proxy=127.0.0.1,localhost
  mkdir -p "$2/updates"
  "${QUILLMOOR_E2E_SERVEUR:?le serveur de versions}" 0 "$QUILLMOOR_E2E_TRAVAIL/ca/serveur.pem" \
    "$QUILLMOOR_E2E_TRAVAIL/ca/serveur.key" "$2" >"$QUILLMOOR_E2E_TRAVAIL/serveur.log" 2>&1 &
  service=$!
  port=$(attendre_le_port "$QUILLMOOR_E2E_TRAVAIL/serveur.log" "pret " 10) \
    || echouer "le service de versions ne demarre pas"
  origine="https://127.0.0.1:$port"
  export QUILLMOOR_ORIGINE_DE_TEST=$origine
}

# publier_le_programme CONSTRUCTION PUBLIE VERSION : PUBLIE/quillmoor signed
# with the test key and announced in PUBLIE/updates/latest.json, the way the
# README tells a publisher to.
publier_le_programme() {
  local cles
  cles="$(dirname "${BASH_SOURCE[0]}")/../fixtures"
  "$1/quillmoor-paquet" signer "$2/quillmoor" --programme "$3" -s "$cles/cle-test.key" </dev/null \
    || echouer "signature de la version publiee"
  "$1/quillmoor-paquet" publication programme "$2/quillmoor" "$3" --url "$origine/quillmoor" \
    --notes essai --date 2026-01-01T00:00:00Z -p "$cles/cle-test.pub" -o "$2/updates/latest.json" \
    || echouer "document de version"
}

# arreter PID... : ends the scenario's servers and waits until they are gone.
arreter() {
  [ $# -gt 0 ] || return 0
  kill "$@" 2>/dev/null || true
  local fin=$((SECONDS + 10)) p vivants
  while [ $SECONDS -lt $fin ]; do
    vivants=0
    for p in "$@"; do
      case $(ps -o stat= -p "$p" 2>/dev/null) in "" | Z*) ;; *) vivants=1 ;; esac
    done
    [ $vivants -eq 0 ] && break
    sleep 0.05
  done
  kill -KILL "$@" 2>/dev/null || true
  wait "$@" 2>/dev/null || true
}

bilan() {
  if [ "$rates" -ne 0 ]; then
    for f in "$QUILLMOOR_E2E_TRAVAIL"/*.log; do echo "--- $f" >&2; tail -n 40 "$f" >&2; done
  fi
  echo "$reussis passed, $rates failed"
  [ "$rates" -eq 0 ]
}

# Prints the id of the visible main window: titled "Quillmoor" and not the
# 240 × 240 splash, which bears the same title.
id_de_la_principale() {
  local id WINDOW X Y SCREEN WIDTH HEIGHT
  for id in $(xdotool search --onlyvisible --name '^Quillmoor$' 2>/dev/null); do
    # A window may vanish between the search and this query (the splash closing).
    WIDTH="" HEIGHT=""
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ -n "$WIDTH" ] || continue
    if [ "$WIDTH" != 240 ] || [ "$HEIGHT" != 240 ]; then echo "$id"; return 0; fi
  done
  return 1
}

attendre_la_principale() {
  local fin=$((SECONDS + $1))
  while [ $SECONDS -lt $fin ]; do
    id_de_la_principale && return 0
    sleep 0.1
  done
  return 1
}

# A panel's tray host (a StatusNotifierWatcher) in this session: a closed main
# window goes into the tray only while one is there.
demarrer_le_plateau() {
  local veilleur="${QUILLMOOR_E2E_VEILLEUR:-$(dirname "$programme")/quillmoor-veilleur-sni}"
  "$veilleur" >"$QUILLMOOR_E2E_TRAVAIL/veilleur.log" 2>&1 &
  veilleur_pid=$!
  attendre_la_ligne "$QUILLMOOR_E2E_TRAVAIL/veilleur.log" pret 10 || echouer "le StatusNotifierWatcher ne demarre pas"
}

nombre_de_fenetres_visibles() {
  xdotool search --onlyvisible --name '^Quillmoor$' 2>/dev/null | wc -l
}

est_maximisee() {
  xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q '_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ\|_NET_WM_STATE_MAXIMIZED_HORZ.*_NET_WM_STATE_MAXIMIZED_VERT'
}

# attendre_que COMMANDE... : retries a check for up to 20 s.
attendre_que() {
  local fin=$((SECONDS + 20))
  while [ $SECONDS -lt $fin ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

geometrie() {
  xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' '
}

# How many instances of the program run in this scenario's session (other
# scenarios may run theirs at the same time).
instances_de_la_session() {
  local n=0 p
  for p in $(pgrep -x -f "$1( .*)?" 2>/dev/null); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "QUILLMOOR_E2E_TRAVAIL=$QUILLMOOR_E2E_TRAVAIL" && n=$((n + 1))
  done
  echo "$n"
}

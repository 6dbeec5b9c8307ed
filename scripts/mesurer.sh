#!/usr/bin/env bash
# Measures the shell: its in-process work (Google Benchmark) against libarchive,
# tar and minisign; start-up, memory and page weight of the real program against
# a bare WebKitGTK view. Builds what it needs in build/mesures (Release, demo
# values, service origin https://127.0.0.1:8453) and writes build/mesures/rapport.md.
# Takes about ten minutes; uses a private Xvfb display, D-Bus session and keyring,
# a demo service of its own on port 8453 and a static server on port 8454.
# Usage: scripts/mesurer.sh        (QUILLMOOR_MESURES_TOURS=N start-up runs, default 5)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
construction="$racine/build/mesures"
donnees="$construction/donnees"
port_demo=8453
port_pages=8454
tours=${QUILLMOOR_MESURES_TOURS:-5}

# ---------------------------------------------------------------- inside the session
if [ -n "${QUILLMOOR_MESURES_SESSION:-}" ]; then
  travail="$QUILLMOOR_MESURES_SESSION"
  resultats="$donnees/processus.txt"
  : >"$resultats"
  note() { echo "$1=$2" >>"$resultats"; }
  programme="$construction/quillmoor"
  export SSL_CERT_FILE="$donnees/service-demo/ca.pem"
  # Launch-time update and interface checks would add network work of their own.
  export QUILLMOOR_SANS_MAJ_AU_LANCEMENT= QUILLMOOR_SANS_INTERFACE_TELECHARGEE=

  eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)"
  export GNOME_KEYRING_CONTROL
  openbox >/dev/null 2>&1 &
  openbox_pid=$!
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets >/dev/null 2>&1; do sleep 0.1; done

  ms() { echo $(($(date +%s%N) / 1000000)); }

  # A fresh profile: home and XDG folders of its own.
  profil() {
    local d
    d=$(mktemp -d "$travail/profil.XXXXXX")
    export HOME="$d/home" XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/data" XDG_CACHE_HOME="$d/cache"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  }

  # Visible top-level windows named like the application: "id width" lines.
  fenetres() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      WIDTH=""
      eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
      [ -n "$WIDTH" ] && echo "$id $WIDTH"
    done
  }

  # The process and every descendant (the WebKit web and network processes).
  descendants() {
    local p enfants
    echo "$1"
    enfants=$(ps -o pid= --ppid "$1" 2>/dev/null || true)
    for p in $enfants; do descendants "$p"; done
  }

  # PSS in KiB, total and per process name ("nom:kio" words).
  pss() {
    local total=0 detail="" p k nom
    for p in $(descendants "$1"); do
      k=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
      [ -n "$k" ] || continue
      nom=$(cat "/proc/$p/comm")
      total=$((total + k))
      detail="$detail ${nom// /_}:$k"
    done
    echo "$total$detail"
  }

  arreter() {
    kill "$1" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  }

  # One launch: start, splash, first Secret Service call, first service request,
  # first screen (the main window, not the 240 px splash). Prints
  # "pid splash secret requete ecran" in ms since start (-1 when not seen).
  lancer() {
    local journal_dbus="$travail/dbus.$1" requetes="$donnees/requetes.txt" t0 pid
    local splash=-1 ecran=-1 secret=-1 requete=-1 maintenant ligne
    dbus-monitor --session "type='method_call',destination='org.freedesktop.secrets'" >"$journal_dbus" 2>/dev/null &
    local moniteur=$!
    sleep 0.3
    : >"$requetes"
    t0=$(ms)
    "$programme" >"$travail/quillmoor.$1.log" 2>&1 &
    pid=$!
    while :; do
      maintenant=$(ms)
      [ $((maintenant - t0)) -lt 30000 ] || break
      kill -0 "$pid" 2>/dev/null || break
      local vues
      vues=$(fenetres '^Quillmoor$')
      if [ "$splash" -lt 0 ] && [ -n "$vues" ]; then splash=$((maintenant - t0)); fi
      if [ "$ecran" -lt 0 ] && echo "$vues" | awk 'NF == 2 && $2 != 240 {ok=1} END {exit !ok}'; then
        ecran=$((maintenant - t0))
        break
      fi
    done
    sleep 2 # the dashboard's first requests may follow the window
    ligne=$(grep -m1 '^method call' "$journal_dbus" | grep -o 'time=[0-9.]*' | cut -d= -f2 || true)
    [ -z "$ligne" ] || secret=$(python3 -c "print(round($ligne*1000) - $t0)")
    ligne=$(grep -m1 -v ' /demo/' "$requetes" | cut -d' ' -f1 || true)
    [ -z "$ligne" ] || requete=$((ligne - t0))
    kill "$moniteur" 2>/dev/null || true
    echo "$pid $splash $secret $requete $ecran"
  }

  # ---- the door: fresh profile, no token
  secret-tool clear service fr.brenvik.dashboard user default 2>/dev/null || true
  for n in $(seq 1 "$tours"); do
    profil
    read -r pid splash secret requete ecran < <(lancer "porte$n")
    note "porte.$n" "$splash $secret $requete $ecran"
    if [ "$n" -eq "$tours" ]; then
      sleep 5
      note porte.pss "$(pss "$pid")"
    fi
    arreter "$pid"
  done

  # ---- the dashboard: a token from the demo service in the keyring
  jeton=$(curl -sf --cacert "$SSL_CERT_FILE" -X POST "https://127.0.0.1:$port_demo/demo/jeton" |
            python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
  for n in $(seq 1 "$tours"); do
    profil
    printf '%s' "$jeton" | secret-tool store --label=Quillmoor service fr.brenvik.dashboard user default
    read -r pid splash secret requete ecran < <(lancer "tableau$n")
    note "tableau.$n" "$splash $secret $requete $ecran"
    if [ "$n" -eq "$tours" ]; then
      sleep 60
      note tableau.pss "$(pss "$pid")"
      import -window root "$donnees/tableau.png" 2>/dev/null || true
    fi
    arreter "$pid"
  done

  # ---- the bare view: the same built pages over plain HTTP
  profil
  "$construction/quillmoor-vue-nue" "http://127.0.0.1:$port_pages/index.html" >"$travail/vue-nue.log" 2>&1 &
  pid=$!
  t0=$(ms)
  until [ -n "$(fenetres '^vue-nue$')" ] || [ $(($(ms) - t0)) -gt 30000 ]; do :; done
  note vue.fenetre "$(($(ms) - t0))"
  sleep 5
  note vue.pss5 "$(pss "$pid")"
  sleep 55
  note vue.pss60 "$(pss "$pid")"
  arreter "$pid"
  kill "$openbox_pid" 2>/dev/null || true
  exit 0
fi

# ---------------------------------------------------------------- outside: build, in-process
scripts/installer-dependances.sh
cle_demo=$(python3 -c "import json; p=json.load(open('CMakePresets.json')); print(next(c for c in p['configurePresets'] if c['name']=='demo')['cacheVariables']['QUILLMOOR_CLE_PUBLIQUE'])")
cmake -S . -B "$construction" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_TESTS=OFF \
  -DQUILLMOOR_ORIGINE="https://127.0.0.1:$port_demo" -DQUILLMOOR_CLE_PUBLIQUE="$cle_demo" \
  -DQUILLMOOR_AUTOMATISATION=OFF -DQUILLMOOR_MODE_DES_PAGES=production -DQUILLMOOR_MESURES=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$construction" -j2 --target quillmoor quillmoor-mesures quillmoor-vue-nue
mkdir -p "$donnees"
rm -f "$donnees"/*.txt

echo "== paquet de mesure"
paquet="$donnees/paquet-64.tar.gz"
"$construction/quillmoor-mesures" --generer "$paquet" 64 >"$donnees/composition.txt"
rm -f "$paquet.minisig"
minisign -S -s tests/fixtures/cle-test.key -m "$paquet" -t mesure </dev/null >/dev/null

echo "== Google Benchmark"
QUILLMOOR_MESURES_PAQUET="$paquet" QUILLMOOR_MESURES_CLE="$racine/tests/fixtures/cle-test.pub" \
  "$construction/quillmoor-mesures" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$donnees/benchmark.json" --benchmark_out_format=json

echo "== tar et minisign"
ms() { echo $(($(date +%s%N) / 1000000)); }
cible=/dev/shm/quillmoor-mesures-tar
for n in 1 2 3 4 5; do
  rm -rf "$cible"; mkdir -p "$cible"
  sync
  t0=$(date +%s%N); tar -xzf "$paquet" -C "$cible"; t1=$(date +%s%N)
  echo "tar $(((t1 - t0) / 1000))" >>"$donnees/outils.txt"
  t0=$(date +%s%N); minisign -V -q -p tests/fixtures/cle-test.pub -m "$paquet"; t1=$(date +%s%N)
  echo "minisign $(((t1 - t0) / 1000))" >>"$donnees/outils.txt"
done
rm -rf "$cible"

# ---------------------------------------------------------------- outside: whole process
echo "== processus (Xvfb, D-Bus, trousseau, service de démo sur $port_demo)"
travail=$(mktemp -d /tmp/quillmoor-mesures.XXXXXX)
service_pid="" pages_pid="" xvfb_pid=""
nettoyer() {
  for p in $service_pid $pages_pid $xvfb_pid; do kill "$p" 2>/dev/null || true; done
  rm -rf "$travail"
}
trap nettoyer EXIT

# A demo service of its own (folder and port), so a running one on 8443 is left alone;
# the preload logs each request's time.
scripts/ca-de-test.sh "$donnees/service-demo"
QUILLMOOR_JOURNAL_DES_REQUETES="$donnees/requetes.txt" \
NODE_OPTIONS="--require $racine/benchmarks/journal_des_requetes.cjs" \
  node outils/service-demo/serveur.js --port "$port_demo" --cert "$donnees/service-demo/serveur.pem" \
  --key "$donnees/service-demo/serveur.key" --logo icons/128x128.png >"$donnees/service-demo/service.log" 2>&1 &
service_pid=$!
python3 -m http.server "$port_pages" --bind 127.0.0.1 --directory "$construction/pages/dist" >/dev/null 2>&1 &
pages_pid=$!
for _ in $(seq 1 100); do
  curl -sf --cacert "$donnees/service-demo/ca.pem" -o /dev/null "https://127.0.0.1:$port_demo/updates/interface.json" &&
    curl -sf -o /dev/null "http://127.0.0.1:$port_pages/index.html" && break
  sleep 0.1
done

mkfifo "$travail/affichage"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$travail/affichage" >/dev/null 2>&1 &
xvfb_pid=$!
read -r numero <"$travail/affichage"
export DISPLAY=":$numero"
unset WAYLAND_DISPLAY APPDATA DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN
export XDG_RUNTIME_DIR="$travail/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
QUILLMOOR_MESURES_SESSION="$travail" dbus-run-session -- "$0" 2> >(grep -v -E '^dbus-daemon|^$' >&2)

# ---------------------------------------------------------------- report
python3 benchmarks/rapport.py "$construction" >"$construction/rapport.md"
echo "Rapport : $construction/rapport.md"

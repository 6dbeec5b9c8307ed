#!/usr/bin/env bash
# Measures the shell: its in-process work (Google Benchmark) against libarchive,
# tar and minisign; start-up (with a timeline of each launch), memory and page
# weight of the real program against a bare WebKitGTK view serving the same pages
# through a custom scheme; a soak on the dashboard; and the page's HTTP requests
# through the shell's bridge against fetch() in the bare view, over HTTPS/1.1 and
# HTTP/2 on 127.0.0.1. Builds what it needs in build/mesures (Release, demo
# values, service origin https://127.0.0.1:8453) and build/mesures-pont (the same
# with the test pages, whose measurement link makes the requests, and origin
# https://127.0.0.1:8454), and writes build/mesures/rapport.md.
#
# Everything it starts (Xvfb, D-Bus session, keyring, demo service on port 8453,
# the program) runs with a home, XDG folders and a session bus of its own under a
# temporary folder: the user's keyring and data are never read nor written. A step
# that does not complete in time stops the run with a message saying which.
#
# Usage: scripts/mesurer.sh
#   QUILLMOOR_MESURES_TOURS=N        launches of each kind (default 5)
#   QUILLMOOR_MESURES_ENDURANCE=MIN  soak length on the dashboard in minutes
#                                    (default 3; 0 skips it; 30 for the full soak)
#   QUILLMOOR_MESURES_REFERENCE=EXE  another build of the program (made with the same
#                                    values), launched in turn with this one: each of
#                                    its launches follows one of ours, so both see the
#                                    same machine load
#   QUILLMOOR_MESURES_PARTIES="bancs processus requetes"  which parts to run (default all)
#   QUILLMOOR_MESURES_REQUETES=N     requests of each run of the request part (default 200)
set -euo pipefail
[ -z "${QUILLMOOR_MESURES_TRACE:-}" ] || set -x
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
construction="$racine/build/mesures"
donnees="$construction/donnees"
port_demo=8453
tours=${QUILLMOOR_MESURES_TOURS:-5}
endurance=${QUILLMOOR_MESURES_ENDURANCE:-3}
reference=${QUILLMOOR_MESURES_REFERENCE:-}
parties=${QUILLMOOR_MESURES_PARTIES:-bancs processus requetes}
construction_du_pont="$racine/build/mesures-pont"
port_requetes=8454
nombre_de_requetes=${QUILLMOOR_MESURES_REQUETES:-200}

echouer() {
  echo "[mesurer] $1" >&2
  exit 1
}

# attendre SECONDES DESCRIPTION COMMANDE...: polls the command until it succeeds.
attendre() {
  local delai=$1 quoi=$2 fin
  shift 2
  fin=$(($(date +%s) + delai))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$fin" ] || echouer "$quoi : rien apres $delai s"
    sleep 0.1
  done
}

# ---------------------------------------------------------------- inside the session
if [ -n "${QUILLMOOR_MESURES_SESSION:-}" ]; then
  travail="$QUILLMOOR_MESURES_SESSION"
  resultats="$donnees/processus.txt"
  chronologies="$donnees/chronologie"
  : >"$resultats"
  rm -rf "$chronologies" && mkdir -p "$chronologies"
  note() { echo "$1=$2" >>"$resultats"; }
  programme="$construction/quillmoor"
  # The system's trust store with the demo CA added: the program parses the
  # whole store for its connections, as it does in use.
  cat /etc/ssl/certs/ca-certificates.crt "$donnees/service-demo/ca.pem" >"$travail/confiance.pem"
  export SSL_CERT_FILE="$travail/confiance.pem"
  # Launch-time update and interface checks would add network work of their own.
  export QUILLMOOR_SANS_MAJ_AU_LANCEMENT= QUILLMOOR_SANS_INTERFACE_TELECHARGEE=

  # The keyring lives in this session's own home (set by the outer part): an empty
  # password creates and unlocks its login keyring, so nothing ever prompts.
  sortie_du_trousseau=$(printf '\n' | timeout 20 gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null) ||
    echouer "le trousseau de la session de mesure n'a pas demarre"
  eval "$sortie_du_trousseau"
  export GNOME_KEYRING_CONTROL
  openbox >/dev/null 2>&1 &
  openbox_pid=$!
  attendre 20 "le Secret Service de la session de mesure" dbus-send --session --print-reply \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets

  ms() { echo $(($(date +%s%N) / 1000000)); }

  # A fresh profile for the program: home and XDG folders of its own (the keyring
  # stays the session's).
  profil() {
    local d
    d=$(mktemp -d "$travail/profil.XXXXXX")
    export HOME="$d/home" XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/data" XDG_CACHE_HOME="$d/cache"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  }

  jeton_enregistre() {
    printf '%s' "$1" | timeout 10 secret-tool store --label=Quillmoor service fr.brenvik.dashboard user default ||
      echouer "secret-tool store n'a pas abouti en 10 s dans le trousseau de mesure"
  }
  jeton_efface() {
    timeout 10 secret-tool clear service fr.brenvik.dashboard user default || true
  }

  # Visible top-level windows named like the application: "id width" lines.
  fenetres() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      WIDTH=""
      eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
      [ -z "$WIDTH" ] || echo "$id $WIDTH"
    done
    return 0 # a window may close between the search and its geometry
  }

  # The process and every descendant (the WebKit web and network processes).
  descendants() {
    local p enfants
    echo "$1"
    enfants=$(ps -o pid= --ppid "$1" 2>/dev/null || true)
    for p in $enfants; do descendants "$p"; done
  }

  # PSS in KiB, total and per process name ("nom:kio" words), then "uss:KIO": the
  # pages no other process maps. PSS splits shared library pages between every
  # process mapping them, so it moves with what else runs on the machine (other
  # WebKit programs); USS does not.
  pss() {
    local total=0 prive=0 detail="" p k u nom
    for p in $(descendants "$1"); do
      k=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
      [ -n "$k" ] || continue
      u=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
      nom=$(cat "/proc/$p/comm")
      total=$((total + k))
      prive=$((prive + u))
      detail="$detail ${nom// /_}:$k"
    done
    echo "$total$detail uss:$prive"
  }

  # Open descriptors and threads of the process and its descendants: "fds threads".
  ressources() {
    local fds=0 fils=0 p n
    for p in $(descendants "$1"); do
      n=$(find "/proc/$p/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
      fds=$((fds + n))
      n=$(awk '/^Threads:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
      fils=$((fils + n))
    done
    echo "$fds $fils"
  }

  # Stops the program and waits for WebKit's processes too: a launch that
  # follows one still ending would share the processor with it.
  arreter() {
    local p tous
    tous=$(descendants "$1")
    kill "$1" 2>/dev/null || true
    for p in $tous; do
      for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$p" 2>/dev/null || true
    done
    wait "$1" 2>/dev/null || true
  }

  # The median of five PSS readings two seconds apart: a web process gives
  # its heap back and takes it again from one second to the next.
  pss_mediane() {
    local n
    for n in 1 2 3 4 5; do
      pss "$1"
      [ "$n" -eq 5 ] || sleep 2
    done | sort -n -k1,1 | sed -n 3p
  }

  # One launch of EXE named NOM: its timeline in $chronologies/NOM.txt ("ms event"
  # lines, ms since the process was started) from the program's own marks, the
  # windows seen by xdotool, the first Secret Service call and the demo service's
  # log. Prints "pid splash secret requete ecran" (ms, -1 when not seen); fails when
  # the main window does not show within 30 s.
  lancer() {
    local exe=$1 nom=$2
    local journal_dbus="$travail/dbus.$nom" requetes="$donnees/requetes.txt" marques="$travail/marques.$nom"
    local t0 pid splash=-1 ecran=-1 secret=-1 requete=-1 maintenant ligne vues
    dbus-monitor --session "type='method_call',destination='org.freedesktop.secrets'" >"$journal_dbus" 2>/dev/null &
    local moniteur=$!
    sleep 0.3
    : >"$requetes"
    : >"$marques"
    t0=$(ms)
    QUILLMOOR_CHRONOLOGIE="$marques" "$exe" >"$travail/quillmoor.$nom.log" 2>&1 &
    pid=$!
    while :; do
      maintenant=$(ms)
      [ $((maintenant - t0)) -lt 30000 ] || break
      kill -0 "$pid" 2>/dev/null || break
      vues=$(fenetres '^Quillmoor$')
      if [ "$splash" -lt 0 ] && [ -n "$vues" ]; then splash=$((maintenant - t0)); fi
      if [ "$ecran" -lt 0 ] && echo "$vues" | awk 'NF == 2 && $2 != 240 {ok=1} END {exit !ok}'; then
        ecran=$((maintenant - t0))
        break
      fi
      sleep 0.01 # the probe must not take the program's processor time
    done
    if [ "$ecran" -lt 0 ]; then
      kill "$moniteur" 2>/dev/null || true
      arreter "$pid"
      echouer "lancement $nom : la fenetre principale n'est pas apparue en 30 s (journal : $(tail -c 600 "$travail/quillmoor.$nom.log" | tr '\n' ' '))"
    fi
    sleep 3 # the dashboard's first requests may follow the window
    ligne=$(grep -m1 '^method call' "$journal_dbus" | grep -o 'time=[0-9.]*' | cut -d= -f2 || true)
    [ -z "$ligne" ] || secret=$(python3 -c "print(round($ligne*1000) - $t0)")
    ligne=$(grep -m1 -v ' /demo/' "$requetes" | cut -d' ' -f1 || true)
    [ -z "$ligne" ] || requete=$((ligne - t0))
    kill "$moniteur" 2>/dev/null || true
    {
      echo "0 lancement du processus"
      [ "$splash" -lt 0 ] || echo "$splash fenetre lancement visible"
      [ "$secret" -lt 0 ] || echo "$secret premier appel au Secret Service"
      echo "$ecran fenetre principale visible"
      awk -v t0="$t0" '{ $1 = $1 - t0; print }' "$marques"
      grep -v ' /demo/' "$requetes" | awk -v t0="$t0" '{ $1 = $1 - t0; print }' | sed -E 's/^(-?[0-9]+) FIN /\1 reponse /; t; s/^(-?[0-9]+) /\1 requete /'
    } | sort -n -s -k1,1 >"$chronologies/$nom.txt"
    echo "$pid $splash $secret $requete $ecran"
  }

  # The bare view with a fresh profile; notes its first script as vue.N (ms since
  # start) and prints its pid.
  lancer_la_vue_nue() {
    local t0 pid premier
    profil
    t0=$(ms)
    "$construction/quillmoor-vue-nue" "$construction/pages/dist" index.html >"$travail/vue-nue.$1.log" 2>&1 &
    pid=$!
    attendre 30 "la vue nue (premier script)" grep -q 'premier-script' "$travail/vue-nue.$1.log"
    premier=$(awk '/premier-script/ {print $3; exit}' "$travail/vue-nue.$1.log")
    [ "$1" -eq 0 ] || note "vue.$1" "$((premier - t0))"
    echo "$pid"
  }

  # The variants launched in turn: ours, and the reference build when given.
  variantes=("quillmoor:$programme")
  [ -z "$reference" ] || variantes+=("reference:$reference")

  # CPU time in ms (user and system) of the process, and of it with every descendant.
  cpu_ms() {
    local p t total=0 seul=""
    for p in $(descendants "$1"); do
      t=$(awk '{print ($14 + $15) * 10}' "/proc/$p/stat" 2>/dev/null || echo 0)
      [ -n "$seul" ] || seul=$t
      total=$((total + t))
    done
    echo "${seul:-0} $total"
  }

  # ---- the page's requests: the test pages' measurement link makes them through
  # the shell's bridge, the bare view's page with fetch(); the same small JSON
  # answer, the same runs (sequential, then 8 in flight), launched in turn.
  if [[ " $parties " == *" requetes "* ]]; then
    cible=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' \
      "https://127.0.0.1:$port_requetes/")
    for protocole in h1 h2; do
      node "$racine/benchmarks/service_json.cjs" "$donnees/service-demo/serveur.pem" "$donnees/service-demo/serveur.key" \
        "$protocole" "$port_requetes" >"$travail/service-json.log" 2>&1 &
      service_json=$!
      attendre 10 "le service JSON ($protocole) sur le port $port_requetes" grep -q '^port ' "$travail/service-json.log"
      for n in $(seq 1 "$tours"); do
        profil
        sortie="$travail/pont.$protocole.$n.log"
        "$construction_du_pont/quillmoor" >"$sortie" 2>&1 &
        pid=$!
        attendre 30 "les pages de test (pret)" grep -qF '[autotest] pret' "$sortie"
        read -r avant avant_tous <<<"$(cpu_ms "$pid")"
        timeout 20 "$construction_du_pont/quillmoor" \
          "brenvik://autotest/requetes?url=$cible&nombre=$nombre_de_requetes&vague=8" >/dev/null 2>&1 ||
          echouer "le lancement qui porte la mesure des requetes n'a pas abouti"
        attendre 120 "les requetes de la page par le pont" grep -qF '[autotest] requetes finies' "$sortie"
        read -r apres apres_tous <<<"$(cpu_ms "$pid")"
        ligne=$(grep -o 'requetes sequentielles=.*' "$sortie" | head -1)
        [ -n "$ligne" ] || echouer "requetes par le pont : $(grep -o 'requetes erreur=.*' "$sortie" | head -1)"
        note "requetes.pont.$protocole.$n" "$ligne cpu=$((apres - avant)) cpu_tous=$((apres_tous - avant_tous))"
        arreter "$pid"

        profil
        sortie="$travail/vue.$protocole.$n.log"
        VUE_NUE_CERTIFICAT="$donnees/service-demo/serveur.pem" "$construction/quillmoor-vue-nue" \
          "$racine/benchmarks/requetes" "index.html?url=$cible&nombre=$nombre_de_requetes&vague=8" >"$sortie" 2>&1 &
        pid=$!
        attendre 30 "la vue nue (premier script)" grep -q 'premier-script' "$sortie"
        read -r avant avant_tous <<<"$(cpu_ms "$pid")"
        attendre 120 "les requetes de la vue nue" grep -qF 'requetes finies' "$sortie"
        read -r apres apres_tous <<<"$(cpu_ms "$pid")"
        ligne=$(grep -o 'requetes sequentielles=.*' "$sortie" | head -1)
        [ -n "$ligne" ] || echouer "requetes de la vue nue : $(grep -o 'requetes erreur=.*' "$sortie" | head -1)"
        note "requetes.vue.$protocole.$n" "$ligne cpu=$((apres - avant)) cpu_tous=$((apres_tous - avant_tous))"
        arreter "$pid"

        # The HTTP client alone, with its connection cache and with a client per request.
        "$construction/quillmoor-mesures-requetes" "https://127.0.0.1:$port_requetes/" "$nombre_de_requetes" 8 |
          while read -r _ mode enchainement duree cpu; do
            note "requetes.client.$protocole.$mode.$enchainement.$n" "$duree $cpu"
          done
      done
      kill "$service_json" 2>/dev/null || true
      wait "$service_json" 2>/dev/null || true
    done
  fi
  if [[ " $parties " != *" processus "* ]]; then
    kill "$openbox_pid" 2>/dev/null || true
    exit 0
  fi

  # ---- the door: fresh profile, no token
  jeton_efface
  for n in $(seq 1 "$tours"); do
    for v in "${variantes[@]}"; do
      nom=${v%%:*} exe=${v#*:}
      profil
      lancer "$exe" "$nom.porte.$n" >"$travail/lancement"
      read -r pid splash secret requete ecran <"$travail/lancement"
      note "$nom.porte.$n" "$splash $secret $requete $ecran"
      sleep 2
      note "$nom.porte.pss.$n" "$(pss "$pid")"
      arreter "$pid"
    done
    lancer_la_vue_nue "$n" >"$travail/lancement"
    read -r pid <"$travail/lancement"
    arreter "$pid"
  done

  # ---- the dashboard: a token from the demo service in the keyring
  jeton=$(curl -sf --max-time 10 --cacert "$SSL_CERT_FILE" -X POST "https://127.0.0.1:$port_demo/demo/jeton" |
            python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])') ||
    echouer "le service de demo n'a pas donne de jeton"
  for n in $(seq 1 "$tours"); do
    for v in "${variantes[@]}"; do
      nom=${v%%:*} exe=${v#*:}
      profil
      jeton_enregistre "$jeton"
      lancer "$exe" "$nom.tableau.$n" >"$travail/lancement"
      read -r pid splash secret requete ecran <"$travail/lancement"
      note "$nom.tableau.$n" "$splash $secret $requete $ecran"
      note "$nom.tableau.pss3.$n" "$(pss "$pid")" # 3 s after the first screen
      if [ "$n" -eq "$tours" ]; then
        sleep 53 # readings from 56 to 64 s after the first screen, counting the wait in `lancer`
        note "$nom.tableau.pss" "$(pss_mediane "$pid")"
        [ "$nom" != quillmoor ] || import -window root "$donnees/tableau.png" 2>/dev/null || true
      fi
      arreter "$pid"
    done
  done

  # ---- the bare view's memory: the same built pages through a secure custom
  # scheme (its launch times are taken in turn with the door's launches)
  lancer_la_vue_nue 0 >"$travail/lancement"
  read -r pid <"$travail/lancement"
  sleep 2
  note vue.pss5 "$(pss "$pid")"
  sleep 54 # readings from 56 to 64 s after its first script
  note vue.pss60 "$(pss_mediane "$pid")"
  arreter "$pid"

  # ---- the soak: the dashboard while a bot changes state every 5 s and another
  # stays offline past the alert delay (set to its minimum, 1 minute)
  if [ "$endurance" -gt 0 ]; then
    demo() { curl -sf --max-time 10 --cacert "$SSL_CERT_FILE" -H 'Content-Type: application/json' "$@" >/dev/null; }
    demo -X PUT -H "Authorization: Bearer $jeton" -d '{"minutes":1}' "https://127.0.0.1:$port_demo/api/client/alertes" ||
      echouer "le service de demo refuse le delai d'alerte"
    demo -X POST -d '{"demarre":true,"en_ligne":false}' "https://127.0.0.1:$port_demo/demo/bots/3" ||
      echouer "le service de demo ne change pas l'etat d'un bot"
    profil
    jeton_enregistre "$jeton"
    dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
      >"$travail/notifications.log" 2>/dev/null &
    moniteur_des_notifications=$!
    lancer "$programme" endurance >"$travail/lancement"
    read -r pid _ <"$travail/lancement"
    (
      etat=false
      while :; do
        demo -X POST -d "{\"demarre\":true,\"en_ligne\":$etat}" "https://127.0.0.1:$port_demo/demo/bots/2" || true
        if [ "$etat" = false ]; then etat=true; else etat=false; fi
        sleep 5
      done
    ) &
    bascule=$!
    debut=$(date +%s)
    for minute in $(seq 1 "$endurance"); do
      while [ $(($(date +%s) - debut)) -lt $((minute * 60)) ]; do
        kill -0 "$pid" 2>/dev/null || echouer "le programme s'est arrete pendant l'endurance (minute $minute)"
        sleep 1
      done
      note "endurance.$minute" "$(pss "$pid" | awk '{sub("uss:", "", $NF); print $1, $NF}') $(ressources "$pid")"
    done
    kill "$bascule" "$moniteur_des_notifications" 2>/dev/null || true
    note endurance.notifications "$(grep -c 'member=Notify' "$travail/notifications.log" || true)"
    arreter "$pid"
  fi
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
cmake --build "$construction" -j2 --target quillmoor quillmoor-mesures quillmoor-vue-nue quillmoor-mesures-requetes
if [[ " $parties " == *" requetes "* ]]; then
  cmake -S . -B "$construction_du_pont" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_TESTS=OFF \
    -DQUILLMOOR_ORIGINE="https://127.0.0.1:$port_requetes" -DQUILLMOOR_CLE_PUBLIQUE="$cle_demo" \
    -DQUILLMOOR_AUTOMATISATION=ON -DQUILLMOOR_MODE_DES_PAGES=test -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$construction_du_pont" -j2 --target quillmoor
fi
mkdir -p "$donnees"
[ -z "$reference" ] || [ -x "$reference" ] || echouer "QUILLMOOR_MESURES_REFERENCE : $reference n'est pas un executable"

if [[ " $parties " == *" bancs "* ]]; then
  rm -f "$donnees/benchmark.json" "$donnees/outils.txt" "$donnees/composition.txt" "$donnees/taille.txt"
  echo "== paquet de mesure"
  paquet="$donnees/paquet-64.tar.gz"
  "$construction/quillmoor-mesures" --generer "$paquet" 64 >"$donnees/composition.txt"
  rm -f "$paquet.minisig"
  minisign -S -s tests/fixtures/cle-test.key -m "$paquet" -t mesure </dev/null >/dev/null

  echo "== Google Benchmark"
  QUILLMOOR_MESURES_PAQUET="$paquet" QUILLMOOR_MESURES_CLE="$racine/tests/fixtures/cle-test.pub" \
    "$construction/quillmoor-mesures" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$donnees/benchmark.json" --benchmark_out_format=json

  echo "== tar et minisign"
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
  strip -o "$donnees/quillmoor-nu" "$construction/quillmoor"
  stat -c %s "$donnees/quillmoor-nu" >"$donnees/taille.txt"
  rm -f "$donnees/quillmoor-nu"
fi

# ---------------------------------------------------------------- outside: whole process
if [[ " $parties " == *" processus "* || " $parties " == *" requetes "* ]]; then
  echo "== processus et requetes (Xvfb, D-Bus, trousseau, service de démo sur $port_demo)"
  uptime >"$donnees/charge.txt"
  travail=$(mktemp -d /tmp/quillmoor-mesures.XXXXXX)
  service_pid="" xvfb_pid=""
  nettoyer() {
    for p in $service_pid $xvfb_pid; do kill "$p" 2>/dev/null || true; done
    rm -rf "$travail"
  }
  trap nettoyer EXIT

  # From here on, nothing started may see the user's home, session bus or keyring.
  export HOME="$travail/home" XDG_CONFIG_HOME="$travail/config" XDG_DATA_HOME="$travail/data"
  export XDG_CACHE_HOME="$travail/cache" XDG_RUNTIME_DIR="$travail/run"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK WAYLAND_DISPLAY APPDATA \
    DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN XAUTHORITY

  # A demo service of its own (folder and port), so a running one on 8443 is left
  # alone; the preload logs each request's arrival and answer.
  scripts/ca-de-test.sh "$donnees/service-demo"
  QUILLMOOR_JOURNAL_DES_REQUETES="$donnees/requetes.txt" \
  NODE_OPTIONS="--require $racine/benchmarks/journal_des_requetes.cjs" \
    node outils/service-demo/serveur.js --port "$port_demo" --cert "$donnees/service-demo/serveur.pem" \
    --key "$donnees/service-demo/serveur.key" --logo icons/128x128.png >"$donnees/service-demo/service.log" 2>&1 &
  service_pid=$!
  attendre 20 "le service de demo sur le port $port_demo" curl -sf --max-time 2 --cacert "$donnees/service-demo/ca.pem" \
    -o /dev/null "https://127.0.0.1:$port_demo/updates/interface.json"

  mkfifo "$travail/affichage"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$travail/affichage" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 20 numero <"$travail/affichage" || echouer "Xvfb n'a pas donne de numero d'affichage en 20 s"
  export DISPLAY=":$numero"
  QUILLMOOR_MESURES_SESSION="$travail" timeout $((1800 + endurance * 60)) dbus-run-session -- "$0" \
    2> >(grep -v -E '^dbus-daemon|^$' >&2) || echouer "la session de mesure a echoue ou depasse son temps"
  uptime >>"$donnees/charge.txt"
fi

# ---------------------------------------------------------------- report
python3 benchmarks/rapport.py "$construction" >"$construction/rapport.md"
echo "Rapport : $construction/rapport.md"

#!/usr/bin/env bash
# Starts the local demo service at https://127.0.0.1:8443 in the background.
# Its test certification authority is made in build/service-demo/ (pass it to
# the application through SSL_CERT_FILE); its PID goes to build/service-demo/service.pid.
# Usage: service-demo.sh [start|stop]   (extra options go to serveur.js, e.g. --telephone-auto)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
dossier="$racine/build/service-demo"
pid="$dossier/service.pid"

arreter() {
  if [ -s "$pid" ] && kill -0 "$(cat "$pid")" 2>/dev/null; then kill "$(cat "$pid")"; fi
  rm -f "$pid"
}

case "${1:-start}" in
  stop) arreter; exit 0 ;;
  start) shift || true ;;
  *) ;;
esac

mkdir -p "$dossier"
"$racine/scripts/ca-de-test.sh" "$dossier"
arreter
node "$racine/outils/service-demo/serveur.js" --port "${QUILLMOOR_DEMO_PORT:-8443}" \
  --cert "$dossier/serveur.pem" --key "$dossier/serveur.key" --logo "$racine/icons/128x128.png" "$@" \
  >"$dossier/service.log" 2>&1 &
echo $! >"$pid"

# Ready when it answers over TLS with the generated authority.
for _ in $(seq 1 50); do
  if curl -sf --cacert "$dossier/ca.pem" -o /dev/null "https://127.0.0.1:${QUILLMOOR_DEMO_PORT:-8443}/updates/interface.json" -w '%{http_code}' >/dev/null 2>&1; then
    echo "Service de démo : https://127.0.0.1:${QUILLMOOR_DEMO_PORT:-8443}/ (PID $(cat "$pid"), journal $dossier/service.log)"
    echo "Autorité de test : $dossier/ca.pem  (SSL_CERT_FILE=$dossier/ca.pem)"
    exit 0
  fi
  kill -0 "$(cat "$pid")" 2>/dev/null || break
  sleep 0.1
done
echo "Le service de démo n'a pas démarré ; voir $dossier/service.log" >&2
cat "$dossier/service.log" >&2 || true
exit 1

#!/usr/bin/env bash
# End-to-end journeys (run by session.sh): the real program with the real pages
# (the production build, served as a signed bundle), a keyring, a notification
# server, the demo service, and a stand-in browser that completes the service's
# sign-in page and hands the brenvik:// link to a second launch. The journeys
# themselves are driven through WebKitWebDriver by parcours.py (or the script
# QUILLMOOR_PARCOURS names, alertes.py for the outage alerts).
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
racine=$(cd "$ici/../.." && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
construction=$(dirname "$programme")
captures=${QUILLMOOR_E2E_CAPTURES:-$construction/captures-e2e}
trap 'arreter $(jobs -p)' EXIT

# Secret Service (unlocked login keyring) and notifications.
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)"
export GNOME_KEYRING_CONTROL
dunst >"$travail/dunst.log" 2>&1 &
# The panel's side of the tray icon.
"${QUILLMOOR_E2E_VEILLEUR:-$construction/quillmoor-veilleur-sni}" >"$travail/veilleur.log" 2>&1 &
attendre_la_ligne "$travail/veilleur.log" pret 10 || echouer "le StatusNotifierWatcher ne demarre pas"
export QUILLMOOR_E2E_PAIR=${QUILLMOOR_E2E_PAIR:-$construction/quillmoor-pair-discord}
export QUILLMOOR_E2E_CLE="$ici/../fixtures/cle-test.key"
export QUILLMOOR_E2E_VERSION=${QUILLMOOR_E2E_VERSION:-$(grep -m1 '^QUILLMOOR_VERSION:' "$construction/CMakeCache.txt" | cut -d= -f2)}

sh "$racine/scripts/ca-de-test.sh" "$travail/ca" >/dev/null 2>&1 || echouer "CA de test"
export SSL_CERT_FILE="$travail/ca/ca.pem" no_proxy=127.0.0.1,localhost
# The demo service, on a port the system picks: the program is pointed at it
# (QUILLMOOR_ORIGINE_DE_TEST), and so are the journeys. Releases come from its
# folder maj/fichiers/, at 8 MB/s so that the page has time to show the
# download. Its bots' states change on the same faster clock as the test
# build's alert watch.
mkdir -p "$travail/maj/fichiers"
node "$racine/outils/service-demo/serveur.js" --port 0 --cert "$travail/ca/serveur.pem" \
  --key "$travail/ca/serveur.key" --maj "$travail/maj" --debit-maj 8000000 --echelle-du-temps 60 \
  >"$travail/service.log" 2>&1 &
port=$(attendre_le_port "$travail/service.log" "[service-demo] https://" 20) \
  || echouer "le service de demo ne demarre pas"
origine="https://127.0.0.1:$port"
export QUILLMOOR_E2E_ORIGINE=$origine QUILLMOOR_ORIGINE_DE_TEST=$origine

# The stand-in browser: GIO opens https: links with it.
cat >"$travail/navigateur.sh" <<FIN
#!/bin/sh
printf '%s\n' "\$1" >>"$travail/navigateur.log"
defi=\$(printf '%s' "\$1" | sed -n 's/.*code_challenge=\([A-Za-z0-9_-]*\).*/\1/p')
etat=\$(printf '%s' "\$1" | sed -n 's/.*[?&]state=\([A-Za-z0-9_-]*\).*/\1/p')
page=\$(curl -sf --cacert "$SSL_CERT_FILE" --data "code_challenge=\$defi&state=\$etat" $origine/account/bureau/autoriser)
lien=\$(printf '%s' "\$page" | grep -o 'brenvik://auth/callback?code=[A-Za-z0-9._%-]*&amp;state=[A-Za-z0-9_-]*' | head -n 1 | sed 's/&amp;/\&/')
printf 'lien %s\n' "\$lien" >>"$travail/navigateur.log"
exec "$programme" "\$lien"
FIN
chmod +x "$travail/navigateur.sh"
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$XDG_DATA_HOME/applications/navigateur-essai.desktop" <<FIN
[Desktop Entry]
Type=Application
Name=Navigateur d'essai
Exec=$travail/navigateur.sh %u
MimeType=x-scheme-handler/https;x-scheme-handler/http;
FIN
# The stand-in file manager: it notes the folder it is asked to show.
cat >"$travail/dossiers.sh" <<FIN
#!/bin/sh
printf '%s\n' "\$1" >>"$travail/dossiers.log"
FIN
chmod +x "$travail/dossiers.sh"
cat >"$XDG_DATA_HOME/applications/dossiers-essai.desktop" <<FIN
[Desktop Entry]
Type=Application
Name=Gestionnaire de fichiers d'essai
Exec=$travail/dossiers.sh %u
MimeType=inode/directory;
FIN
printf '[Default Applications]\nx-scheme-handler/https=navigateur-essai.desktop\nx-scheme-handler/http=navigateur-essai.desktop\ninode/directory=dossiers-essai.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

# The production pages as a signed bundle, newer than the embedded test pages.
dossier="$XDG_DATA_HOME/fr.brenvik.dashboard/interface"
mkdir -p "$dossier"
plier_et_signer "$construction" pages/dist-production "$dossier/$(pages_en_serie "$construction" 9).tar.gz"

# The program's output (it inherits the driver's) goes to the journal.
# The driver binds a port the system picks (it does not say which: read it from
# its listening socket).
WebKitWebDriver --port=0 >"$travail/quillmoor.log" 2>&1 &
pilote=$!
port_webdriver=$(port_d_ecoute $pilote 20) || echouer "WebKitWebDriver n'ecoute pas"
python3 "$ici/${QUILLMOOR_PARCOURS:-parcours}.py" "$programme" $port_webdriver "$travail" "$captures"

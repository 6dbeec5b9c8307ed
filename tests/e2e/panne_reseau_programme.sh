#!/usr/bin/env bash
# Fault (run by session.sh): the network cut in the middle of a program
# release's download, at launch and again at the watch's next try, then the
# service back. Each cut try writes its reason and leaves the installed program
# as it was with nothing beside it; the watch tries again at its period while
# the window is closed, and once the service is back the release is stored
# whole and the program restarts as it.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
construction=$(dirname "$programme")
version=${QUILLMOOR_E2E_VERSION:?la version de ce build}
trap 'arreter $(jobs -p)' EXIT

sh "$ici/../../scripts/ca-de-test.sh" "$travail/ca" >/dev/null 2>&1 || echouer "CA de test"
export SSL_CERT_FILE="$travail/ca/ca.pem" no_proxy=127.0.0.1,localhost
publie="$travail/publie"
mkdir -p "$publie/updates"
python3 "$ici/service_capricieux.py" "$travail/ca/serveur.pem" "$travail/ca/serveur.key" "$publie" \
  >"$travail/service.log" 2>&1 &
port=$(attendre_le_port "$travail/service.log" "pret " 10) || echouer "le service ne demarre pas"
origine="https://127.0.0.1:$port"
export QUILLMOOR_ORIGINE_DE_TEST=$origine
mode() { echo "$*" >"$publie/.mode.tmp" && mv "$publie/.mode.tmp" "$publie/.mode"; }
demandes() { grep -cE "$1" "$travail/service.log" || true; }

# The release is this build's program; the installed copy differs by a few
# bytes and says it is older.
cp "$programme" "$publie/quillmoor"
publier_le_programme "$construction" "$publie" "$version"
installe="$travail/installe/quillmoor"
mkdir -p "$(dirname "$installe")"
cp "$programme" "$installe"
printf 'version A' >>"$installe"
cp "$installe" "$travail/installe.avant"
intact() { cmp -s "$installe" "$travail/installe.avant" && test "$(ls -A "$(dirname "$installe")")" = quillmoor; }

# A closed window goes into the tray, where the watch looks for releases.
demarrer_le_plateau
mode coupe /quillmoor
journal="$travail/programme.log"
(unset QUILLMOOR_SANS_MAJ_AU_LANCEMENT; exec env QUILLMOOR_VERSION_DE_TEST=0.0.1 QUILLMOOR_VEILLE_MAJ_S=2 "$installe") \
  >"$journal" 2>&1 &
pid=$!
verifier "reseau coupe au lancement : une ligne le dit" \
  attendre_la_ligne "$journal" "[maj] $version non installee au lancement : telechargement : connexion interrompue" 60
verifier "reseau coupe au lancement : le programme installe reste entier, rien a cote" intact

# Closed, the window leaves the watch free to try again at its next period.
fenetre=$(attendre_la_principale 30) || echouer "la fenetre principale ne s'affiche pas"
wmctrl -i -c "$fenetre"
attendre_que_la_fenetre_disparaisse 'Quillmoor' 10 || echouer "fermer la principale ne la cache pas"
verifier "reseau coupe fenetre fermee : la veille reessaie, une ligne le dit" \
  attendre_la_ligne "$journal" "[maj] $version non installee fenetre fermee : telechargement : connexion interrompue" 30
verifier "le service a coupe chaque essai" test "$(demandes '^coupe /quillmoor$')" -ge 2
verifier "reseau coupe fenetre fermee : le programme installe reste entier, rien a cote" intact
verifier "le programme tient" kill -0 "$pid"

mode normal
verifier "le service revenu, la version s'installe" attendre_la_ligne "$journal" "[maj] $version installee, redemarrage" 30
verifier "le fichier installe est celui publie" cmp -s "$installe" "$publie/quillmoor"
verifier "il reste executable" test -x "$installe"
verifier "la nouvelle version demarre" attendre_la_ligne "$journal" "[autotest] version=$version" 60
verifier "la fenetre etant fermee, elle demarre cachee" test "$(nombre_de_fenetres_visibles)" -eq 0
verifier "la version precedente n'est plus gardee une fois la nouvelle prouvee" \
  attendre_que test "$(ls -A "$(dirname "$installe")")" = quillmoor
echo "# $(grep -F '[maj]' "$journal" | cut -c1-160 | tr '\n' ' ')"
arreter $(pgrep -x -f "$installe" || true)
bilan

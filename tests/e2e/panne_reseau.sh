#!/usr/bin/env bash
# Fault (run by session.sh): the network cut in the middle of a bundle's
# download, the service answering 503, then nothing at all; then the download
# of a program release cut as well. Each failed cycle
# writes its reason and the watch tries again at its next period; no partial
# file is left and nothing stored is touched; once the service is back, the
# bundle is stored whole.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL
construction=$(dirname "$programme")
# A bundle of this build's series, and its name as a pattern for grep -E.
p1=$(pages_en_serie "$construction" 9)
p1re=$(printf '%s' "$p1" | sed 's/[.+]/\\&/g')
trap 'arreter $(jobs -p)' EXIT

sh "$ici/../../scripts/ca-de-test.sh" "$travail/ca" >/dev/null 2>&1 || echouer "CA de test"
export SSL_CERT_FILE="$travail/ca/ca.pem" no_proxy=127.0.0.1,localhost
publie="$travail/publie"
mkdir -p "$publie/updates"
python3 "$ici/service_capricieux.py" "$travail/ca/serveur.pem" "$travail/ca/serveur.key" "$publie" \
  >"$travail/service.log" 2>&1 &
port=$(attendre_le_port "$travail/service.log" "pret " 10) || echouer "le service ne demarre pas"
plier_et_signer "$construction" pages/dist "$publie/$p1.tar.gz"
"$construction/quillmoor-paquet" publication interface "$publie/$p1.tar.gz" --url "https://127.0.0.1:$port/$p1.tar.gz" \
  --signature "$publie/$p1.tar.gz.sig" -p "$ici/../fixtures/cle-test.pub" -o "$travail/interface.json" \
  || echouer "le manifeste n'a pas pu etre ecrit"
mode() { echo "$*" >"$publie/.mode.tmp" && mv "$publie/.mode.tmp" "$publie/.mode"; }
# demandes MOTIF : how many requests the service saw whose line matches.
demandes() { grep -cE "$1" "$travail/service.log" || true; }
# attendre_une_demande MOTIF : until one more such request than now comes.
attendre_une_demande() {
  local avant; avant=$(demandes "$1")
  attendre_que eval "test \$(demandes '$1') -gt $avant" || echouer "le programme ne redemande pas ($1)"
}

dossier="$XDG_DATA_HOME/fr.brenvik.dashboard/interface"
mkdir -p "$dossier"
printf '{\n  "confirmee": null,\n  "essai": null,\n  "refusees": [\n    "1.0.0"\n  ]\n}' >"$dossier/etat.json"
cp "$dossier/etat.json" "$travail/etat.avant"
intact() { cmp -s "$dossier/etat.json" "$travail/etat.avant" && test -z "$(find "$dossier" -name '*.part' -o -name "$p1*")"; }

journal="$travail/quillmoor.log"
QUILLMOOR_INTERFACE_MANIFESTE="https://127.0.0.1:$port/updates/interface.json" QUILLMOOR_VEILLE_MAJ_S=2 \
  "$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement"
# Nothing published yet: the first cycle finds no manifest.
attendre_une_demande '^normal /updates/interface.json'

mode coupe .tar.gz
cp "$travail/interface.json" "$publie/updates/interface.json"
attendre_une_demande "^coupe /$p1re\\.tar\\.gz"
verifier "reseau coupe pendant le telechargement : une ligne le dit" \
  attendre_la_ligne "$journal" "[interface] $p1 : connexion interrompue : " 10
verifier "reseau coupe : rien de range, rien laisse" intact
attendre_une_demande "^coupe /$p1re\\.tar\\.gz"
verifier "reseau coupe : le cycle suivant reessaie" test "$(demandes "^coupe /$p1re\\.tar\\.gz")" -ge 2

mode 503 .tar.gz
attendre_une_demande "^503 /$p1re\\.tar\\.gz"
verifier "503 sur le paquet : une ligne le dit" attendre_la_ligne "$journal" "[interface] $p1 : 503 Service Unavailable" 10
verifier "503 sur le paquet : rien de range, rien laisse" intact

mode 503
attendre_une_demande '^503 /updates/interface.json'
verifier "503 sur le manifeste : une ligne le dit" attendre_la_ligne "$journal" '[interface] manifeste : 503 Service Unavailable' 10

# No answer at all: the manifest's own time-out ends the wait.
mode muet
attendre_une_demande '^muet /updates/interface.json'
debut=$SECONDS
verifier "service muet : la demande finit par son delai, une ligne le dit" \
  attendre_la_ligne "$journal" '[interface] manifeste sans reponse : ' 30
grep -F '[interface] manifeste sans reponse : ' "$journal" | tail -n 1 | sed 's/^/# /'
echo "# attente du service muet : $((SECONDS - debut)) s"
verifier "service muet : rien de range, rien laisse" intact
verifier "service muet : le programme tient" kill -0 "$pid"

mode normal
verifier "le service revenu, le paquet est range" attendre_la_ligne "$journal" "[interface] $p1 telechargee" 30
verifier "le paquet range est celui publie" cmp -s "$dossier/$p1.tar.gz" "$publie/$p1.tar.gz"
verifier "aucun morceau laisse" test -z "$(find "$dossier" -name '*.part')"
verifier "le programme tient" kill -0 "$pid"
echo "# $(grep -F '[interface]' "$journal" | sort | uniq -c | tr '\n' ' ')"
kill -TERM "$pid"
wait "$pid" || true

# A release of the program, its download cut halfway: a copy of the program,
# started as an older version, finds it at launch; the installed file stays
# as it was and nothing is left beside it.
origine="https://127.0.0.1:$port"
export QUILLMOOR_ORIGINE_DE_TEST=$origine
version=${QUILLMOOR_E2E_VERSION:?la version de ce build}
cp "$programme" "$publie/quillmoor"
publier_le_programme "$construction" "$publie" "$version"
installe="$travail/installe/quillmoor"
mkdir -p "$(dirname "$installe")"
cp "$programme" "$installe"
printf 'version A' >>"$installe"
cp "$installe" "$travail/installe.avant"
mode coupe /quillmoor
journal="$travail/programme.log"
(unset QUILLMOOR_SANS_MAJ_AU_LANCEMENT; exec env QUILLMOOR_VERSION_DE_TEST=0.0.1 "$installe") >"$journal" 2>&1 &
pid=$!
verifier "reseau coupe pendant le telechargement du programme : une ligne le dit" \
  attendre_la_ligne "$journal" "[maj] $version non installee" 60
grep -F "[maj] $version non installee" "$journal" | head -n 1 | sed 's/^/# /'
verifier "le service a bien coupe le programme" test "$(demandes '^coupe /quillmoor$')" -ge 1
verifier "le programme installe reste entier" cmp -s "$installe" "$travail/installe.avant"
verifier "rien n'est laisse a cote du programme" test "$(ls -A "$(dirname "$installe")")" = quillmoor
verifier "le programme tient jusqu'au bout" kill -0 "$pid"
bilan

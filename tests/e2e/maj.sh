#!/usr/bin/env bash
# End-to-end (run by session.sh): one real update. A copy of the program,
# started as an older version, finds the release served by a local HTTPS
# service at the test origin, downloads and verifies it, replaces its own file
# and restarts as the new version. The release is this build's own program, so
# that no other build is needed; the copy differs from it by bytes appended to
# the file, and the version it reports before the update is given by
# QUILLMOOR_VERSION_DE_TEST (test builds only).
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
# Closing the window puts it into the tray, which a panel shows.
demarrer_le_plateau
version=${QUILLMOOR_E2E_VERSION:?la version de ce build}
travail=$QUILLMOOR_E2E_TRAVAIL
construction=$(dirname "$programme")
publie="$travail/publie"

servir_les_versions "$construction" "$publie"
trap 'arreter $service' EXIT
cp "$programme" "$publie/quillmoor"
publier_le_programme "$construction" "$publie" "$version"

installe="$travail/installe/quillmoor"
mkdir -p "$(dirname "$installe")"
cp "$programme" "$installe"
printf 'version A' >>"$installe"
journal="$travail/quillmoor.log"
unset QUILLMOOR_SANS_MAJ_AU_LANCEMENT
# Started from a sign-in link, already used by the time the update restarts it.
lien='brenvik://auth?code=deja-utilise'
QUILLMOOR_VERSION_DE_TEST=0.0.1 "$installe" "$lien" >"$journal" 2>&1 &
pid=$!
trap 'arreter $pid $service' EXIT

attendre_la_ligne "$journal" "[maj] $version trouvee au lancement" 60 || echouer "la version publiee n'est pas trouvee"
ligne_de_commande() { tr '\0' '\n' <"/proc/$1/cmdline"; }
verifier "le premier lancement porte le lien" test "$(ligne_de_commande "$pid")" = "$installe"$'\n'"$lien"
# The pipes and sockets a started program would inherit, one per line (their
# inode numbers name them: a file any program opens, such as /proc/meminfo,
# says nothing of where it came from).
heritables() {
  local f drapeaux
  for f in /proc/"$1"/fdinfo/*; do
    drapeaux=$(awk '/^flags:/ { print $2 }' "$f" 2>/dev/null) || continue
    if [ -n "$drapeaux" ] && [ $((8#$drapeaux & 8#2000000)) -eq 0 ]; then
      readlink "/proc/$1/fd/${f##*/}" || true
    fi
  done | { grep -E '^(socket|pipe):\[' || true; } | sort
}
heritables "$pid" >"$travail/heritables-avant"
attendre_la_ligne "$journal" "[maj] $version installee, redemarrage" 60 || echouer "la mise a jour ne s'installe pas"
# Found only because the copy ran as an older version.
verifier "la version est trouvee au lancement" grep -qF "[maj] $version trouvee au lancement, telechargement" "$journal"
verifier "le programme redemarre et se voit a jour" attendre_la_ligne "$journal" '[maj] a jour au lancement' 60
verifier "la page voit la nouvelle version" attendre_la_ligne "$journal" "[autotest] version=$version" 60
# The new version started under the old one's watch; once it reported ready
# the old process ended, and the new one carries on alone.
verifier "l'ancien processus s'acheve une fois la nouvelle version prete" attendre_que test ! -e "/proc/$pid"
nouveau=$(pgrep -x -f "$installe" | head -n 1 || true)
verifier "la nouvelle version tourne" test -n "$nouveau"
trap 'arreter $nouveau $service' EXIT
verifier "une seule instance tourne" test "$(instances_de_la_session "$installe")" -eq 1
verifier "le fichier installe est celui publie" cmp -s "$installe" "$publie/quillmoor"
verifier "le processus execute le nouveau fichier" test "$(readlink "/proc/$nouveau/exe")" = "$installe"
verifier "il redemarre sans les arguments du premier lancement" test "$(ligne_de_commande "$nouveau")" = "$installe"
verifier "il reste executable" test -x "$installe"
# Libraries open some descriptors without close-on-exec; the new program opens
# them again, so carrying the old ones over would pile them up at each restart.
heritables "$nouveau" >"$travail/heritables-apres"
verifier "le redemarrage n'emporte aucun descripteur de l'ancien programme" \
  test -z "$(comm -13 "$travail/heritables-avant" "$travail/heritables-apres" | tee "$travail/heritables-en-trop.log")"
verifier "la version precedente n'est plus gardee une fois la nouvelle prouvee" \
  attendre_que test "$(ls -A "$(dirname "$installe")")" = quillmoor
bilan

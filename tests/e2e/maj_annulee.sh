#!/usr/bin/env bash
# End-to-end (run by session.sh): program releases that cannot start are
# undone by themselves. For each broken release (it exits 1 at once, it
# crashes, it never reports ready, it is this very build published under the
# next version), a copy of the program running as an older version installs
# it, starts it under watch, puts itself back, records the refusal, and is
# running again; the release is installed once and not downloaded again.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
# Closing the window puts it into the tray, which a panel shows.
demarrer_le_plateau
version=${QUILLMOOR_E2E_VERSION:?la version de ce build}
travail=$QUILLMOOR_E2E_TRAVAIL
construction=$(dirname "$programme")
refus="$XDG_CONFIG_HOME/fr.brenvik.dashboard/programmes-refuses.json"

servir_les_versions "$construction" "$travail/publie"
trap 'arreter $service' EXIT
mkdir -p "$travail/sources"

# Three programs for this machine that fail each in their own way, each
# carrying the version it is published as, which the release tool checks.
marque="__attribute__((used)) static const char marque[] = \"QUILLMOOR_VERSION_DU_PROGRAMME=$version\";"
{ echo "$marque"; echo 'int main(void) { return 1; }'; } >"$travail/sources/arret.c"
{ echo "$marque"; echo '#include <signal.h>'; echo 'int main(void) { raise(SIGSEGV); return 0; }'; } \
  >"$travail/sources/plantage.c"
{ echo "$marque"; echo '#include <unistd.h>'; echo 'int main(void) { for (;;) pause(); }'; } >"$travail/sources/muet.c"

# This build published as the next version, as a publisher who forgot
# -DQUILLMOOR_VERSION would: the release tool refuses it, so it is signed and
# announced by hand, as only a slip around the tool could.
suivante=$(echo "$version" | awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }')
publier_sous_une_autre_version() {
  local cles plateforme
  cles="$ici/../fixtures"
  plateforme="linux-$(uname -m)"
  cp "$programme" "$travail/publie/quillmoor"
  verifier "l'outil refuse un programme publie sous une autre version" \
    bash -c '! "$1/quillmoor-paquet" signer "$2" --programme "$3" -s "$4" </dev/null 2>"$5" && grep -qF "ce programme est la version" "$5"' \
    _ "$construction" "$travail/publie/quillmoor" "$suivante" "$cles/cle-test.key" "$travail/refus-de-l-outil.log"
  rm -f "$travail/publie/quillmoor.minisig"
  minisign -S -s "$cles/cle-test.key" -m "$travail/publie/quillmoor" -x "$travail/publie/quillmoor.minisig" \
    -t "quillmoor-programme $plateforme $suivante" </dev/null >/dev/null || echouer "signature a la main"
  printf '{"version":"%s","notes":"essai","pub_date":"2026-01-01T00:00:00Z","platforms":{"%s":{"url":"%s/quillmoor","signature":"%s"}}}\n' \
    "$suivante" "$plateforme" "$origine" "$(base64 -w0 "$travail/publie/quillmoor.minisig")" \
    >"$travail/publie/updates/latest.json"
}

installe="$travail/installe/quillmoor"
for cas in arret:"code 1" plantage:"signal 11" muet:"n'a pas fini de démarrer en 5 s" \
  autre:"elle se présente comme la version $version"; do
  nom=${cas%%:*}
  raison=${cas#*:}
  if [ "$nom" = autre ]; then
    publiee=$suivante
    publier_sous_une_autre_version
  else
    publiee=$version
    cc -O1 -o "$travail/publie/quillmoor" "$travail/sources/$nom.c" || echouer "compilation de $nom"
    publier_le_programme "$construction" "$travail/publie" "$version"
  fi
  rm -f "$refus"
  rm -rf "$(dirname "$installe")"
  mkdir -p "$(dirname "$installe")"
  cp "$programme" "$installe"
  printf 'version A' >>"$installe"
  cp "$installe" "$travail/original"
  journal="$travail/$nom.log"
  unset QUILLMOOR_SANS_MAJ_AU_LANCEMENT
  QUILLMOOR_VERSION_DE_TEST=0.0.1 QUILLMOOR_ESSAI_DU_PROGRAMME_S=5 "$installe" >"$journal" 2>&1 &
  pid=$!
  trap 'arreter $pid $service' EXIT

  verifier "$nom : la version est installee" attendre_la_ligne "$journal" "[maj] $publiee installee, redemarrage" 60
  verifier "$nom : elle ne demarre pas et la precedente est remise" \
    attendre_la_ligne "$journal" "[maj] $publiee ne demarre pas (" 60
  verifier "$nom : la raison est dite" grep -qF -- "$raison" "$journal"
  verifier "$nom : la version precedente tourne de nouveau" \
    attendre_la_ligne "$journal" "[maj] $publiee ecartee, elle n'a pas demarre ici" 60
  verifier "$nom : le fichier en place est l'ancien" cmp -s "$installe" "$travail/original"
  verifier "$nom : le processus continue" kill -0 "$pid"
  verifier "$nom : le refus est enregistre" grep -qF "\"version\":\"$publiee\"" "$refus"
  verifier "$nom : la version n'est telechargee qu'une fois" \
    test "$(grep -cF "[maj] $publiee trouvee" "$journal")" -eq 1
  verifier "$nom : elle n'est installee qu'une fois" \
    test "$(grep -cF "[maj] $publiee installee, redemarrage" "$journal")" -eq 1
  verifier "$nom : rien ne traine a cote" test "$(ls -A "$(dirname "$installe")")" = quillmoor
  arreter "$pid"
done
bilan

#!/usr/bin/env bash
# End-to-end (run by session.sh): program releases that cannot start are
# undone by themselves. For each broken release (it exits 1 at once, it
# crashes, it never reports ready), a copy of the program running as an older
# version installs it, starts it under watch, puts itself back, records the
# refusal, and is running again; the release is not downloaded a second time.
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

# Three programs for this machine that fail each in their own way.
cat >"$travail/sources/arret.c" <<'FIN'
int main(void) { return 1; }
FIN
cat >"$travail/sources/plantage.c" <<'FIN'
#include <signal.h>
int main(void) { raise(SIGSEGV); return 0; }
FIN
cat >"$travail/sources/muet.c" <<'FIN'
#include <unistd.h>
int main(void) { for (;;) pause(); }
FIN

installe="$travail/installe/quillmoor"
for cas in arret:"code 1" plantage:"signal 11" muet:"n'a pas fini de démarrer en 5 s"; do
  nom=${cas%%:*}
  raison=${cas#*:}
  cc -O1 -o "$travail/publie/quillmoor" "$travail/sources/$nom.c" || echouer "compilation de $nom"
  publier_le_programme "$construction" "$travail/publie" "$version"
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

  verifier "$nom : la version est installee" attendre_la_ligne "$journal" "[maj] $version installee, redemarrage" 60
  verifier "$nom : elle ne demarre pas et la precedente est remise" \
    attendre_la_ligne "$journal" "[maj] $version ne demarre pas (" 60
  verifier "$nom : la raison est dite" grep -qF -- "$raison" "$journal"
  verifier "$nom : la version precedente tourne de nouveau" \
    attendre_la_ligne "$journal" "[maj] $version ecartee, elle n'a pas demarre ici" 60
  verifier "$nom : le fichier en place est l'ancien" cmp -s "$installe" "$travail/original"
  verifier "$nom : le processus continue" kill -0 "$pid"
  verifier "$nom : le refus est enregistre" grep -qF "\"version\":\"$version\"" "$refus"
  verifier "$nom : la version n'est telechargee qu'une fois" \
    test "$(grep -cF "[maj] $version trouvee" "$journal")" -eq 1
  verifier "$nom : rien ne traine a cote" test "$(ls -A "$(dirname "$installe")")" = quillmoor
  arreter "$pid"
done
bilan

#!/usr/bin/env bash
# Fault (run by session.sh): the disk full under the journal's folder and the
# data folder (each a small tmpfs of its own) while the program writes its
# journal and its refused-releases file (in the settings folder). The files already there stay whole
# (the journal keeps only whole lines), a line on standard error says what
# could not be written, the program runs on, and the journal resumes, saying
# how many lines it lost, once there is room again.
# Mounting needs root: without it the scenario is skipped (77).
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)
source "$ici/commun.sh"
travail=$QUILLMOOR_E2E_TRAVAIL

etat="$XDG_STATE_HOME/fr.brenvik.dashboard"
reglages="$XDG_CONFIG_HOME/fr.brenvik.dashboard"
mkdir -p "$etat" "$reglages"
montes=()
demonter() { local m; for m in "${montes[@]}"; do umount -l "$m" 2>/dev/null || true; done; }
for d in "$etat" "$reglages"; do
  mount -t tmpfs -o size=2m,mode=700 quillmoor-plein "$d" 2>/dev/null || { echo "# sans droit de monter un tmpfs"; exit 77; }
  montes+=("$d")
done
trap 'arreter $(jobs -p); demonter' EXIT
# remplir DOSSIER : takes every free block of its file system.
remplir() { dd if=/dev/zero of="$1/.plein" bs=4k 2>/dev/null || true; sync; }
vider() { rm -f "$1/.plein"; }

# A release refused at an earlier launch, not yet told to the page: telling it
# rewrites the file.
refus="$reglages/programmes-refuses.json"
printf '{"refusees":[{"version":"9.9.9","raison":"elle a plante au demarrage (signal 11)","annoncee":false}]}' >"$refus"
cp "$refus" "$travail/refus.avant"
remplir "$reglages"

journal="$travail/quillmoor.log"
# Each second launch is a line of the running program's journal.
ligne='[liens] deuxieme lancement sans lien'
deuxieme() { "$programme" >>"$travail/deuxiemes.log" 2>&1 || echouer "un deuxieme lancement echoue"; }
fichier="$etat/journal.log"
"$programme" >"$journal" 2>&1 &
pid=$!
attendre_la_ligne "$journal" '[autotest] fin=null' 60 || echouer "la page n'a pas fini son lancement"
verifier "disque plein : le fichier des refus n'est pas reecrit, une ligne le dit" \
  attendre_la_ligne "$journal" '[maj] refus de 9.9.9 : programmes-refuses.json : No space left on device' 10
verifier "disque plein : le fichier des refus reste entier" cmp -s "$refus" "$travail/refus.avant"
verifier "disque plein : ni morceau ni copie laisses" test -z "$(find "$reglages" -name '*.part' -o -name '*.tmp')"

# The journal has its first lines; then its folder fills up. A full tmpfs
# still takes bytes into the file's last page: a line of the scenario's own,
# written under the journal's lock, leaves room there for less than a batch,
# so the next one is cut by the disk halfway.
deuxieme
attendre_que grep -qF "$ligne" "$fichier" || echouer "le journal n'est pas ecrit"
flock "$fichier.verrou" bash -c '
  reste=$(( (4096 - $(stat -c %s "$1") % 4096) % 4096 - 20 ))
  [ $reste -ge 40 ] || reste=$((reste + 4096))
  printf "2027-01-05T04:00:00.000Z 1 [essai] %s\n" "$(head -c $((reste - 36)) /dev/zero | tr "\0" x)" >>"$1"' _ "$fichier"
remplir "$etat"
# Read under the same lock: never in the middle of a batch being written.
sous_le_verrou() { flock "$fichier.verrou" "$@"; }
sous_le_verrou cp "$fichier" "$travail/journal.avant"
for _ in 1 2 3; do deuxieme; done
verifier "disque plein : le journal n'est plus ecrit, une ligne le dit" \
  attendre_la_ligne "$journal" '[journal] journal non ecrit : ecriture : No space left on device' 20
# What was there stays as it was; a batch cut by the full disk leaves no half line.
lignes_entieres() {
  test -z "$(tail -c 1 "$1")" && ! grep -qvE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]{12}Z [0-9]+ \[[a-z_-]+\] ' "$1"
}
sous_le_verrou cp "$fichier" "$travail/journal.pendant"
verifier "disque plein : le journal garde ce qu'il avait" \
  cmp -s "$travail/journal.avant" <(head -c "$(stat -c %s "$travail/journal.avant")" "$travail/journal.pendant")
verifier "disque plein : le journal ne garde que des lignes entieres" lignes_entieres "$travail/journal.pendant"
verifier "disque plein : la ligne n'est dite qu'une fois" \
  test "$(grep -cF '[journal] journal non ecrit' "$journal")" -eq 1
verifier "disque plein : le programme tient" kill -0 "$pid"

# Room again: the journal resumes and says what it lost.
vider "$etat"
deuxieme
verifier "de la place : le journal reprend et dit combien de lignes il a perdues" \
  attendre_que grep -qE '\[journal\] [0-9]+ lignes perdues' "$fichier"
verifier "de la place : la suite arrive au journal" attendre_que bash -c "tail -n 1 '$fichier' | grep -qF '$ligne'"
sous_le_verrou cp "$fichier" "$travail/journal.apres"
verifier "de la place : le journal ne garde que des lignes entieres" lignes_entieres "$travail/journal.apres"
verifier "le programme tient jusqu'au bout" kill -0 "$pid"
echo "# $(grep -F -e '[journal]' -e '[maj] refus' "$journal" | tr '\n' ' ')"
kill -TERM "$pid"
wait "$pid" || true
bilan

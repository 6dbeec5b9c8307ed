#!/usr/bin/env bash
# End-to-end (run by session.sh): the real executable with its test-mode pages:
# the bridge, the policy, Ctrl+F and the second launch.
set -euo pipefail
programme=$1
ici=$(cd "$(dirname "$0")" && pwd)

source "$ici/commun.sh"
# The page's console lines come from WebKit's web process, on either stream.
sortie="$QUILLMOOR_E2E_TRAVAIL/quillmoor.log"
"$programme" >"$sortie" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

attendre_la_ligne "$sortie" '[autotest] pret' 60 || echouer "la page n'a pas fini son autotest"
verifier "la page appelle une commande et recoit sa reponse" grep -qF '[autotest] distribution=site' "$sortie"
verifier "version_interface vaut null avec les pages embarquees" grep -qF '[autotest] version_interface=null' "$sortie"
verifier "un nom a la mauvaise casse est inconnu" grep -qF '[autotest] inconnue=Command Distribution not found' "$sortie"
verifier "une commande hors du jeu de permissions est refusee" \
  grep -qF '[autotest] acl=Command notification:notify not allowed by ACL' "$sortie"
verifier "des arguments qui ne sont pas un objet sont refuses" \
  grep -qF '[autotest] args=invalid args for command `distribution`: the arguments must be a map' "$sortie"
verifier "un message trop profond est refuse sans planter" grep -qF '[autotest] profond=message refuse : message illisible' "$sortie"
verifier "un message sans le jeton du pont est refuse" \
  grep -qF '[autotest] sans_jeton=message refuse : jeton absent ou faux' "$sortie"
verifier "le refus est journalise" grep -qF '[pont] message refuse (main) : jeton absent ou faux' "$sortie"
verifier "un message illisible recoit une erreur" grep -qF '[autotest] illisible=message refuse : message illisible' "$sortie"
verifier "un message enorme recoit une erreur" grep -qF '[autotest] enorme=message refuse : message trop gros' "$sortie"
verifier "un script en ligne dont l'empreinte est dans la politique s'execute" grep -qF '[autotest] hashed=true' "$sortie"
verifier "un script en ligne sans empreinte est refuse par la politique" grep -qF '[autotest] inline=false' "$sortie"
verifier "le refus vient de la politique de securite" grep -qF '[autotest] csp=script-src' "$sortie"

# The main window, not the splash that bears the same title: keys sent to the
# splash as it closes reach nobody.
verifier "la fenetre principale s'affiche" eval 'fenetre=$(attendre_la_principale 20)'
[ -n "${fenetre:-}" ] || echouer "sans fenetre, rien de ce qui suit ne peut se voir"

# Ctrl+F reaches the page (which opens its own search and, in test mode, hides
# the window) and no find bar of the browser's own.
# Real key events (not sent to a window id, which GTK ignores as synthetic).
xdotool windowactivate --sync "$fenetre" >/dev/null 2>&1 || true
xdotool windowfocus --sync "$fenetre" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+f
verifier "Ctrl+F atteint la page" attendre_la_ligne "$sortie" '[autotest] ctrl+f' 10
verifier "la page cache sa fenetre par la commande de plateforme" attendre_la_ligne "$sortie" '[autotest] cachee' 10
verifier "la fenetre est cachee" attendre_que_la_fenetre_disparaisse 'Quillmoor' 10

# A second launch hands over its link and ends with 0; the first brings its window back.
set +e
timeout 20 "$programme" 'brenvik://auth/callback?code=a.b' >"$QUILLMOOR_E2E_TRAVAIL/second.log" 2>&1
statut=$?
set -e
verifier "le second lancement se termine avec 0" test "$statut" -eq 0
verifier "le second lancement ramene la fenetre" eval "attendre_la_fenetre_visible Quillmoor 10 >/dev/null"
verifier "la page recoit le lien du second lancement, inchange" \
  attendre_la_ligne "$sortie" '[autotest] lien=["brenvik://auth/callback?code=a.b"]' 10
verifier "lance sans lien, la page ne trouve aucun lien actuel" grep -qF '[autotest] liens_actuels=[]' "$sortie"
verifier "une seule instance tourne" test "$(instances_de_la_session "$programme")" -eq 1
verifier "le premier processus continue" kill -0 "$pid"

# A page that tries, by script, what a hijacked or framed page would: read what
# another program copied, open a window, take the window elsewhere. The plain
# http page it aims at really answers, so a navigation let through would land
# there and be seen in its log.
printf 'secret-du-presse-papiers' | xclip -selection clipboard || echouer "xclip ne tient pas le presse-papiers"
mkdir -p "$QUILLMOOR_E2E_TRAVAIL/piege"
echo '<p>piege</p>' >"$QUILLMOOR_E2E_TRAVAIL/piege/piege"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$QUILLMOOR_E2E_TRAVAIL/piege" \
  >"$QUILLMOOR_E2E_TRAVAIL/piege.log" 2>&1 &
serveur_du_piege=$!
trap 'arreter $pid $serveur_du_piege' EXIT
attendre_la_ligne "$QUILLMOOR_E2E_TRAVAIL/piege.log" 'Serving HTTP' 10 || echouer "la page piege ne demarre pas"
racine_du_piege="http://127.0.0.1:$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$QUILLMOOR_E2E_TRAVAIL/piege.log")"
curl -sf "$racine_du_piege/" >/dev/null || echouer "la page piege ne repond pas : $racine_du_piege"
piege="$racine_du_piege/piege"
set +e
en_parametre=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$piege")
timeout 20 "$programme" "brenvik://autotest/attaques?piege=$en_parametre" >/dev/null 2>&1
statut=$?
set -e
verifier "le lancement qui porte les attaques se termine avec 0" test "$statut" -eq 0
verifier "les tentatives de la page s'achevent" attendre_la_ligne "$sortie" '[autotest] attaques finies' 30
verifier "le presse-papiers reste illisible aux scripts" grep -qF '[autotest] presse_papiers=refuse' "$sortie"
verifier "aucune fenetre ne s'ouvre" grep -qF '[autotest] fenetre=null' "$sortie"
verifier "la fenetre ne part pas vers une page en clair" grep -qF '[autotest] navigation_http=restee' "$sortie"
verifier "la page en clair n'est jamais demandee" eval '! grep -q "GET /piege" "$QUILLMOOR_E2E_TRAVAIL/piege.log"'
verifier "ni vers une page vide" grep -qF '[autotest] navigation_vide=restee' "$sortie"
verifier "ni vers un autre hote du schema des pages" grep -qF '[autotest] navigation_autre_hote=restee' "$sortie"
for refusee in "$piege" about:blank quillmoor://ailleurs/index.html; do
  verifier "la navigation refusee vers $refusee est journalisee" \
    grep -qF "[coquille] navigation refusee (main) : $refusee" "$sortie"
done
verifier "le programme tourne toujours" kill -0 "$pid"

bilan

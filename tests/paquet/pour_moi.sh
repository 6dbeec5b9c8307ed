#!/usr/bin/env bash
# Scenario for tests/e2e/session.sh: scripts/installer-pour-moi.sh installs the
# build folder of PROGRAMME into this session's ~/.local; the installed program
# opens brenvik: links without ~/.local/bin in PATH; scripts/desinstaller-pour-moi.sh
# then leaves nothing behind.
set -euo pipefail
ici=$(cd "$(dirname "$0")" && pwd)
racine=$(cd "$ici/../.." && pwd)
# shellcheck source=SCRIPTDIR/../e2e/commun.sh
. "$ici/../e2e/commun.sh"
# shellcheck source=SCRIPTDIR/lien.sh
. "$ici/lien.sh"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION BROWSER
# The usual desktop: user data in ~/.local/share, where the launcher goes.
unset XDG_DATA_HOME
construction=$(dirname "$1")
prefixe="$HOME/.local"
identifiant=fr.brenvik.dashboard

# Someone else's choices, which the install and the uninstall leave as they are.
mkdir -p "$XDG_CONFIG_HOME"
printf '[Added Associations]\ntext/plain=autre.desktop;\n' >"$XDG_CONFIG_HOME/mimeapps.list"

"$racine/scripts/installer-pour-moi.sh" --construction "$construction" \
  >"$QUILLMOOR_E2E_TRAVAIL/installation.log" 2>&1 || echouer "installer-pour-moi.sh a echoue"

arbre() { (cd "$prefixe" && find . -type f -o -type l | sort); }
attendu() {
  local t
  {
    printf './%s\n' bin/quillmoor "share/applications/$identifiant.desktop" \
      share/applications/mimeinfo.cache share/doc/quillmoor/copyright share/doc/quillmoor/changelog.gz \
      share/man/man1/quillmoor.1.gz "share/metainfo/$identifiant.metainfo.xml"
    for t in 16 32 48 64 128 256; do printf './share/icons/hicolor/%sx%s/apps/%s.png\n' "$t" "$t" "$identifiant"; done
  } | sort
}
verifier "l'arbre installe est celui attendu" diff <(arbre) <(attendu)
lanceur="$prefixe/share/applications/$identifiant.desktop"
verifier "le lanceur nomme le programme par son chemin absolu" grep -qxF "Exec=$prefixe/bin/quillmoor %u" "$lanceur"
verifier "desktop-file-validate accepte le lanceur" en_silence desktop-file-validate "$lanceur"
verifier "appstreamcli accepte les metadonnees" \
  en_silence appstreamcli validate --no-net "$prefixe/share/metainfo/$identifiant.metainfo.xml"
# The self-update rewrites the program's own file beside itself.
verifier "le programme et son dossier appartiennent a l'utilisateur" \
  test -O "$prefixe/bin/quillmoor" -a -w "$prefixe/bin"
case ":$PATH:" in *":$prefixe/bin:"*) echouer "$prefixe/bin ne doit pas etre dans PATH ici" ;; esac

verifier_le_lien "$prefixe/bin/quillmoor"

# Still running when it is uninstalled, as from its tray.
"$prefixe/bin/quillmoor" >"$QUILLMOOR_E2E_TRAVAIL/avant-desinstallation.log" 2>&1 &
encore=$!
attendre_la_fenetre_visible Quillmoor 60 >/dev/null || echouer "le programme installe n'ouvre aucune fenetre"
"$racine/scripts/desinstaller-pour-moi.sh" --avec-les-donnees \
  >"$QUILLMOOR_E2E_TRAVAIL/desinstallation.log" 2>&1 || echouer "desinstaller-pour-moi.sh a echoue"
arrete() { ! kill -0 "$encore" 2>/dev/null; }
verifier "la desinstallation arrete l'instance en cours" arrete
kill -KILL "$encore" 2>/dev/null || true # when it did not, so that the scenario still ends
wait "$encore" 2>/dev/null || true
verifier "mimeapps.list garde les autres choix, sans section vide" \
  test "$(cat "$XDG_CONFIG_HOME/mimeapps.list")" = "$(printf '[Added Associations]\ntext/plain=autre.desktop;')"
verifier "la desinstallation ne laisse aucun fichier" diff <(arbre) /dev/null
verifier "ni les donnees de l'utilisateur" test ! -e "$XDG_CONFIG_HOME/$identifiant" -a ! -e "$XDG_CACHE_HOME/quillmoor" \
  -a ! -e "${XDG_STATE_HOME:-$HOME/.local/state}/$identifiant"
verifier "ni l'association des liens brenvik:" test -z "$(xdg-mime query default x-scheme-handler/brenvik)"
bilan

#!/usr/bin/env bash
# Installs Quillmoor for the current user only, under ~/.local, without root.
# The program then belongs to the user, which is what lets it update itself in
# place (it rewrites its own file). Also registers it as the handler of brenvik:
# links, so the sign-in page in the browser can hand back to it.
#
# Usage: scripts/installer-pour-moi.sh [--construction DOSSIER] [--prefixe DOSSIER]
#   --construction  install an existing build folder (default: build the release
#                   preset into build/release first)
#   --prefixe       where to install (default: ~/.local)
# Undo with scripts/desinstaller-pour-moi.sh (same --prefixe).
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
identifiant=fr.brenvik.dashboard

construction=""
prefixe="$HOME/.local"
while [ $# -gt 0 ]; do
  case "$1" in
    --construction) construction=${2:?"--construction DOSSIER"}; shift 2 ;;
    --prefixe) prefixe=${2:?"--prefixe DOSSIER"}; shift 2 ;;
    *) echo "usage: $0 [--construction DOSSIER] [--prefixe DOSSIER]" >&2; exit 2 ;;
  esac
done
case "$prefixe" in
  /*) ;;
  *) prefixe="$PWD/$prefixe" ;;
esac

if [ -z "$construction" ]; then
  cd "$racine"
  # What building needs, not the test and packaging tools.
  scripts/installer-dependances.sh --construire
  cmake --preset release >/dev/null
  cmake --build --preset release -j2
  construction="$racine/build/release"
fi
[ -x "$construction/quillmoor" ] || { echo "$0: pas de programme construit dans $construction" >&2; exit 1; }

cmake --install "$construction" --prefix "$prefixe" --strip

lanceurs="$prefixe/share/applications"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$lanceurs"
fi

# The desktop finds the .desktop file only in its data folders; ~/.local/share is one.
donnees_utilisateur=${XDG_DATA_HOME:-$HOME/.local/share}
case ":$donnees_utilisateur:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:" in
  *":$prefixe/share:"* | *":$prefixe/share/:"*) dans_les_donnees=1 ;;
  *) dans_les_donnees=0 ;;
esac
if [ "$dans_les_donnees" -eq 1 ] && command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default "$identifiant.desktop" x-scheme-handler/brenvik
elif [ "$dans_les_donnees" -eq 0 ]; then
  echo "Attention : $prefixe/share n'est pas un dossier de données du bureau ; les liens brenvik:// n'ouvriront pas Quillmoor." >&2
else
  echo "Attention : xdg-mime absent (paquet xdg-utils) ; les liens brenvik:// ne sont pas associés à Quillmoor." >&2
fi

echo "Quillmoor est installé dans $prefixe/bin/quillmoor ; il se met à jour tout seul."
case ":$PATH:" in
  *":$prefixe/bin:"*) ;;
  *) echo "($prefixe/bin n'est pas dans PATH : le menu des applications le lance quand même ; pour la ligne de commande, ouvrez une nouvelle session.)" ;;
esac

#!/usr/bin/env bash
# Scenario for tests/e2e/session.sh: the program installed by the Debian package
# opens brenvik: links. The system's registration alone decides: this session's
# home has no mimeapps.list.
set -euo pipefail
ici=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../e2e/commun.sh
. "$ici/../e2e/commun.sh"
# shellcheck source=SCRIPTDIR/lien.sh
. "$ici/lien.sh"
# xdg-open's own lookup, not a desktop's.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION BROWSER

verifier_le_lien "$1"
bilan

# shellcheck shell=bash
# Sourced by the scenarios after tests/e2e/commun.sh.

# A tool's report goes to the scenario's logs, shown when a check fails.
en_silence() {
  "$@" >>"$QUILLMOOR_E2E_TRAVAIL/outils.log" 2>&1
}

ouvrir() {
  timeout 60 xdg-open "$1" >>"$QUILLMOOR_E2E_TRAVAIL/xdg-open.log" 2>&1
}

# verifier_le_lien PROGRAMME: the installed program starts, and a brenvik: link
# opened through xdg-open, as a browser hands back the sign-in, reaches it as a
# second launch that ends once it has handed the link over.
verifier_le_lien() {
  local programme=$1
  local journal="$QUILLMOOR_E2E_TRAVAIL/premiere.log"
  local journal_du_programme="${XDG_STATE_HOME:-$HOME/.local/state}/fr.brenvik.dashboard/journal.log"
  verifier "xdg-mime donne le lanceur comme gestionnaire de brenvik:" \
    test "$(xdg-mime query default x-scheme-handler/brenvik)" = fr.brenvik.dashboard.desktop

  "$programme" >"$journal" 2>&1 &
  local premiere=$!
  attendre_la_fenetre_visible Quillmoor 60 >/dev/null || echouer "le programme installe n'ouvre aucune fenetre"

  verifier "xdg-open lance le programme avec le lien" ouvrir 'brenvik://auth/callback?code=a.b'
  # A line for the user's support: in the program's journal, not on standard error.
  verifier "le lien atteint l'instance en cours" attendre_la_ligne "$journal_du_programme" \
    "[liens] deuxieme lancement : lien brenvik://auth/callback transmis a la page" 30
  verifier "la ligne du lien reste hors de l'erreur standard" \
    test "$(grep -c '\[liens\]' "$journal")" -eq 0
  # The test build's self-check page, when it is the page shown, echoes the links
  # it receives on purpose; the shell's own lines must never carry the code.
  verifier "le code du lien reste hors du journal" \
    test "$(grep -v '\[autotest\]' "$journal" "$journal_du_programme" | grep -c 'code=a\.b')" -eq 0
  verifier "la premiere instance tourne toujours, seule" \
    test "$(kill -0 "$premiere" && instances_de_la_session "$programme")" = 1

  kill "$premiere" 2>/dev/null || true
  wait "$premiere" 2>/dev/null || true
}

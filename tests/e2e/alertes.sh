#!/usr/bin/env bash
# End-to-end (run by session.sh): the bot outage alerts, in the setting of the
# journeys (parcours.sh) with alertes.py driving.
QUILLMOOR_PARCOURS=alertes exec "$(dirname "$0")/parcours.sh" "$@"

"""The bot outage alerts, end to end: the program signed in from the start (a
token from the demo service in the keyring), the shortest threshold (one
minute, as the settings screen stores it), then a bot that stops answering and comes back, and the service that
stops answering and comes back. The notifications are read from dunst. The test
build's pages and the demo service run on a clock 60 times faster, so that
minute lasts a second.
Usage: alertes.py PROGRAM WEBDRIVER_PORT WORK_FOLDER CAPTURES_FOLDER"""

import json
import os
import pathlib
import ssl
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from pilote import ErreurWebDriver, Pilote  # noqa: E402

programme, port, travail = sys.argv[1], int(sys.argv[2]), pathlib.Path(sys.argv[3])
SERVICE = os.environ["QUILLMOOR_E2E_ORIGINE"]
contexte_tls = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
reussis, rates = 0, 0


def verifier(nom, condition):
    global reussis, rates
    reussis, rates = (reussis + 1, rates) if condition else (reussis, rates + 1)
    print(f"{'ok' if condition else 'not ok'} - {nom}", flush=True)


def service(methode, chemin, corps=None, jeton=None):
    entetes = {"Content-Type": "application/json"}
    if jeton is not None:
        entetes["Authorization"] = f"Bearer {jeton}"
    requete = urllib.request.Request(SERVICE + chemin, method=methode, headers=entetes,
                                     data=None if corps is None else json.dumps(corps).encode())
    with urllib.request.urlopen(requete, context=contexte_tls, timeout=10) as reponse:
        return json.loads(reponse.read() or b"{}")


def attendre_que(test, delai):
    fin = time.monotonic() + delai
    while time.monotonic() < fin:
        if test():
            return True
        time.sleep(0.2)
    return False


def notifiee(titre, delai):
    """True once dunst has shown a notification with this title."""
    return attendre_que(lambda: titre in subprocess.run(["dunstctl", "history"], capture_output=True, text=True,
                                                        check=False).stdout, delai)


def tableau_de_la_nouvelle_page():
    """The dashboard of the page loaded after the mark was set, not of the one before."""
    try:
        return pilote.script("return window.__avant_rechargement === undefined"
                             " && document.querySelector('button.bouton-compte') !== null") is True
    except ErreurWebDriver:
        return False  # between two documents


def bilan():
    print(f"{reussis} passed, {rates} failed")
    sys.exit(0 if rates == 0 else 1)


# Gazette otherwise drops off Discord by itself every few (fast) minutes: held
# online, so that only this journey's changes can bring its alerts.
service("POST", "/demo/bots/1", {"en_ligne": True})
jeton = service("POST", "/demo/jeton")["token"]
subprocess.run(["secret-tool", "store", "--label=Quillmoor", "service", "fr.brenvik.dashboard", "user", "default"],
               input=jeton, text=True, check=True)

pilote = Pilote(port)
pilote.pret()
pilote.ouvrir(programme)
try:
    try:
        pilote.attendre("button.bouton-compte", 60)
        connecte = True
    except ErreurWebDriver:
        connecte = False
    verifier("le jeton du trousseau connecte des le lancement", connecte)
    if not connecte:
        bilan()
    # The threshold the settings screen stores, read when the page starts.
    pilote.script("window.__avant_rechargement = true;"
                  "localStorage.setItem('quillmoor.alertes', JSON.stringify({actif: true, minutes: 1}));"
                  "location.reload();")
    verifier("la page rechargee avec le seuil le plus court montre le tableau", attendre_que(tableau_de_la_nouvelle_page, 60))
    # The pages poll once a (fast) minute; a silence is told after the threshold.
    service("POST", "/demo/bots/1", {"demarre": True, "en_ligne": False})
    verifier("un bot muet est signale", notifiee("Gazette ne répond plus", 200))
    service("POST", "/demo/bots/1", {"en_ligne": True})
    verifier("puis son retour", notifiee("Gazette est revenu", 100))
    service("POST", "/demo/service", {"muet": True})
    verifier("un service muet est signale", notifiee("Quillmoor est injoignable", 200))
    service("POST", "/demo/service", {"muet": False})
    verifier("puis son retour", notifiee("Quillmoor répond de nouveau", 100))
finally:
    try:
        pilote.fermer()
    except Exception:  # noqa: BLE001 - the program may already be gone
        pass

bilan()

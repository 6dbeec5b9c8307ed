"""A small W3C WebDriver client for WebKitWebDriver, with only what the
journeys use: sessions that start the program, elements by CSS selector,
clicks, scripts and screenshots. Standard library only."""

import base64
import json
import time
import urllib.error
import urllib.request

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class ErreurWebDriver(Exception):
    pass


class Pilote:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def _appel(self, methode, chemin, corps=None, delai=60):
        donnees = None if corps is None else json.dumps(corps).encode()
        requete = urllib.request.Request(self.base + chemin, data=donnees, method=methode,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(requete, timeout=delai) as reponse:
                return json.loads(reponse.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            detail = e.read().decode(errors="replace")
            raise ErreurWebDriver(f"{methode} {chemin}: {e.code} {detail}") from None

    def _s(self, methode, chemin, corps=None, delai=60):
        return self._appel(methode, f"/session/{self.session}{chemin}", corps, delai)

    def pret(self, delai=20):
        fin = time.monotonic() + delai
        while time.monotonic() < fin:
            try:
                return self._appel("GET", "/status", delai=2)
            except (OSError, ErreurWebDriver):
                time.sleep(0.1)
        raise ErreurWebDriver("le service WebDriver ne repond pas")

    def ouvrir(self, programme, arguments=()):
        """Starts the program under automation; its main page is the browsing context."""
        valeur = self._appel("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": programme, "args": list(arguments)}}}}, delai=120)
        self.session = valeur["sessionId"]

    def fermer(self):
        if self.session is not None:
            try:
                self._s("DELETE", "", delai=30)
            finally:
                self.session = None

    def script(self, source, *arguments):
        return self._s("POST", "/execute/sync", {"script": source, "args": list(arguments)})

    def element(self, selecteur):
        """The first element matching, or None."""
        trouves = self._s("POST", "/elements", {"using": "css selector", "value": selecteur})
        if not isinstance(trouves, list):
            raise ErreurWebDriver(f"reponse inattendue a la recherche de {selecteur} : {trouves}")
        if trouves and ELEMENT not in trouves[0]:
            raise ErreurWebDriver(f"element sans reference : {trouves[0]}")
        return trouves[0][ELEMENT] if trouves else None

    def attendre(self, selecteur, delai=30):
        fin = time.monotonic() + delai
        derniere = ""
        while time.monotonic() < fin:
            try:
                trouve = self.element(selecteur)
            except ErreurWebDriver as e:
                trouve = None  # the page is loading
                derniere = f" ({e})"
            if trouve is not None:
                return trouve
            time.sleep(0.2)
        raise ErreurWebDriver(f"aucun element {selecteur} apres {delai} s{derniere}")

    def cliquer(self, selecteur, delai=30):
        identifiant = self.attendre(selecteur, delai)
        self._s("POST", f"/element/{identifiant}/click", {})

    def taper(self, selecteur, texte, delai=30):
        identifiant = self.attendre(selecteur, delai)
        self._s("POST", f"/element/{identifiant}/value", {"text": texte})

    def texte(self, selecteur):
        identifiant = self.attendre(selecteur)
        return self._s("GET", f"/element/{identifiant}/text")

    def capture(self, chemin):
        with open(chemin, "wb") as f:
            f.write(base64.b64decode(self._s("GET", "/screenshot")))

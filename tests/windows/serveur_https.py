#!/usr/bin/env python3
"""Local HTTP and HTTPS peers for the tests of the WinHTTP back end.

The tests run under wine, where no HTTPS server library is built: this one runs
on the build machine's side, started by the test program itself.

Usage: serveur_https.py CA_DE_TEST_SH PORT

PORT is where the test program listens on 127.0.0.1 for this server's
announcement: wine hands a Unix program no standard input or output, so a
connection carries it instead, and its end tells the server to stop.

Makes two test CAs with scripts/ca-de-test.sh in a temporary folder, listens on
127.0.0.1 (every port chosen by the system) and sends one JSON line:
  ca          the CA the tests trust
  https       TLS, certificate of that CA, the routes below
  https_bis   the same on another port: another origin
  autre_ca    the same routes behind a certificate of another CA
  autre_nom   the same routes and certificate on 127.0.0.2, a name it does not bear
  clair       the same routes in cleartext
  muet        accepts connections and never says a word (TLS handshakes stall)
  ferme       nothing listens: connections are refused
  charabia    answers any connection with bytes that are not TLS
Then serves until that connection closes (the test program ended), and
removes the folder. A watchdog ends it after an hour whatever happens.
"""
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse

ARRET = threading.Event()
TAILLE_DU_GROS_CORPS = 4 * 1024 * 1024 + 17


def gros_corps():
    """The large body: the tests compute the same bytes (byte i is bits 24-31 of i * 2654435761)."""
    if not hasattr(gros_corps, "octets"):
        gros_corps.octets = bytes((i * 2654435761 >> 24) & 0xFF for i in range(TAILLE_DU_GROS_CORPS))
    return gros_corps.octets


class Routes(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def setup(self):
        super().setup()
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                self.close_connection = True
                raise

    # --- helpers -----------------------------------------------------------

    def corps_recu(self):
        longueur = int(self.headers.get("Content-Length") or 0)
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            morceaux = []
            while True:
                taille = int(self.rfile.readline().split(b";")[0], 16)
                if taille == 0:
                    self.rfile.readline()
                    return b"".join(morceaux)
                morceaux.append(self.rfile.read(taille))
                self.rfile.readline()
        return self.rfile.read(longueur) if longueur > 0 else b""

    def repondre(self, statut, corps=b"", entetes=(), type_="text/plain"):
        self.send_response(statut)
        for nom, valeur in entetes:
            self.send_header(nom, valeur)
        if statut not in (204, 304):
            self.send_header("Content-Type", type_)
            self.send_header("Content-Length", str(len(corps)))
        self.end_headers()
        if self.command != "HEAD" and statut not in (204, 304):
            self.wfile.write(corps)

    def rediriger(self, statut, location, corps=b"", entetes=()):
        self.repondre(statut, corps, [("Location", location), *entetes])

    def brut(self, octets):
        self.close_connection = True
        self.wfile.write(octets)
        self.wfile.flush()

    def morceau(self, octets):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(octets), octets))
        self.wfile.flush()

    def debut_en_morceaux(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.wfile.flush()

    # --- routes ------------------------------------------------------------

    def traiter(self):
        adresse = urllib.parse.urlsplit(self.path)
        chemin, requete = adresse.path, urllib.parse.parse_qs(adresse.query)
        base = self.server.base
        recu = self.corps_recu()

        if chemin == "/bonjour":
            return self.repondre(200, b"bonjour le monde", [("X-Essai", "valeur"),
                                 ("X-Autorisation-Recue", self.headers.get("Authorization", ""))])
        if chemin == "/echo":
            return self.repondre(200, recu, [("X-Methode", self.command),
                                 ("X-Agent-Recu", self.headers.get("User-Agent", "")),
                                 ("X-Type-Recu", self.headers.get("Content-Type", "(aucun)")),
                                 ("X-Requete", adresse.query)], "application/octet-stream")
        if chemin.startswith("/statut/"):
            statut = int(chemin[len("/statut/"):])
            return self.repondre(statut, b"corps du %d" % statut)
        if chemin == "/ligne":
            # The status line the test asks for, after "HTTP/1.1 ".
            return self.brut(b"HTTP/1.1 %s\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"
                             % requete["statut"][0].encode())

        # Redirections.
        if chemin == "/depart":
            return self.rediriger(302, base + "/arrivee", b"corps de la redirection", [("X-Etape", "redirection")])
        if chemin == "/arrivee":
            return self.repondre(200, b"arrivee", [("X-Etape", "finale")])
        if chemin == "/dossier/relative":
            return self.rediriger(302, "../echo?depuis=relative")
        if chemin == "/boucle":
            return self.rediriger(302, base + "/boucle")
        if chemin.startswith("/chaine/"):
            reste = int(chemin[len("/chaine/"):])
            if reste == 0:
                return self.repondre(200, b"fin de la chaine")
            return self.rediriger(302, "/chaine/%d" % (reste - 1))
        if chemin.startswith("/redirige/"):
            # /redirige/CODE?vers=ADRESSE
            return self.rediriger(int(chemin[len("/redirige/"):]), requete["vers"][0])
        if chemin == "/vers-le-clair":
            return self.rediriger(302, "http://127.0.0.1:%d/bonjour" % self.server.ports["clair"])
        if chemin == "/vers-un-fichier":
            return self.rediriger(302, "file:///etc/passwd")

        # Stalls, until the server stops.
        if chemin == "/muet":
            ARRET.wait()
            return self.brut(b"")
        if chemin == "/goutte":
            self.debut_en_morceaux()
            # More than a read of the client's: wine's WinHTTP hands nothing
            # over before its buffer is full.
            self.morceau(b"premier morceau " * 6400)
            ARRET.wait()
            return self.brut(b"")

        # Large bodies.
        if chemin == "/gros":
            return self.repondre(200, gros_corps(), type_="application/octet-stream")
        if chemin == "/gros-par-morceaux":
            self.debut_en_morceaux()
            corps = gros_corps()
            for debut in range(0, len(corps), 64 * 1024):
                self.morceau(corps[debut:debut + 64 * 1024])
            self.wfile.write(b"0\r\n\r\n")
            return None

        # Hostile answers.
        if chemin == "/coupe":
            return self.brut(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 1000)
        if chemin == "/coupe-en-morceaux":
            self.debut_en_morceaux()
            self.morceau(b"x" * 1000)
            return self.brut(b"")
        if chemin == "/entete-geant":
            # 110 KiB of head in 1024 lines.
            lignes = b"".join(b"X-Geant-%d: %s\r\n" % (i, b"g" * 96) for i in range(1024))
            return self.brut(b"HTTP/1.1 200 OK\r\n" + lignes + b"Content-Length: 2\r\n\r\nok")
        if chemin == "/entetes-sans-fin":
            self.close_connection = True
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            for numero in range(4 * 1024 * 1024):  # bounded: 4 Mi lines at most
                if ARRET.is_set():
                    break
                self.wfile.write(b"X-Encore-%d: %s\r\n" % (numero, b"e" * 100))
            return None
        if chemin == "/charabia":
            return self.brut(b"\x00\x01\x02 ceci n'est pas du HTTP \xff\xfe\r\n\r\n" * 64)
        if chemin == "/rien":
            return self.brut(b"")
        return self.repondre(404, b"")

    def __getattr__(self, nom):
        if nom.startswith("do_"):
            return self.traiter
        raise AttributeError(nom)


class Serveur(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, contexte, ports, hote="127.0.0.1"):
        super().__init__((hote, 0), Routes)
        self.contexte = contexte
        self.ports = ports
        # Wine checks a certificate's DNS names only, never its addresses.
        nom = "localhost" if contexte and hote == "127.0.0.1" else hote
        self.base = "%s://%s:%d" % ("https" if contexte else "http", nom, self.server_address[1])

    def get_request(self):
        connexion, adresse = self.socket.accept()
        if self.contexte:
            # The handshake happens on the connection's own thread: a client
            # that stalls in it must not hold up the others.
            connexion = self.contexte.wrap_socket(connexion, server_side=True, do_handshake_on_connect=False)
        return connexion, adresse

    def handle_error(self, request, client_address):
        pass  # clients that hang up or refuse the certificate are what the tests do


def contexte_tls(dossier):
    contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexte.load_cert_chain(os.path.join(dossier, "serveur.pem"), os.path.join(dossier, "serveur.key"))
    return contexte


def servir(serveur):
    threading.Thread(target=serveur.serve_forever, daemon=True).start()


def servir_du_charabia(ecoute):
    while True:
        connexion, _ = ecoute.accept()
        try:
            connexion.sendall(b"ceci n'est pas du TLS\r\n" * 16)
        except OSError:
            pass
        connexion.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    threading.Timer(3600, lambda: os._exit(3)).start()
    controle = socket.create_connection(("127.0.0.1", int(sys.argv[2])), timeout=60)
    controle.settimeout(None)
    tmp = os.environ.get("TMPDIR", "")
    dossier = tempfile.mkdtemp(prefix="quillmoor-https-", dir=tmp if tmp.startswith("/") else "/tmp")
    try:
        environnement = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/local/bin:/usr/bin:/bin")
        for ca in ("ca", "autre"):
            # RSA: wine's crypt32 cannot check an ECDSA signature.
            subprocess.run(["sh", sys.argv[1], os.path.join(dossier, ca), "rsa"], check=True, env=environnement,
                           stdout=subprocess.DEVNULL)
        ports = {}
        https = Serveur(contexte_tls(os.path.join(dossier, "ca")), ports)
        autre = Serveur(contexte_tls(os.path.join(dossier, "autre")), ports)
        clair = Serveur(None, ports)
        bis = Serveur(contexte_tls(os.path.join(dossier, "ca")), ports)
        autre_nom = Serveur(contexte_tls(os.path.join(dossier, "ca")), ports, "127.0.0.2")
        muet = socket.create_server(("127.0.0.1", 0), backlog=16)
        ferme = socket.socket()
        ferme.bind(("127.0.0.1", 0))  # bound, so that nobody else takes it, and never listening
        charabia = socket.create_server(("127.0.0.1", 0), backlog=16)
        ports.update(https=https.server_address[1], autre_ca=autre.server_address[1],
                     autre_nom=autre_nom.server_address[1], https_bis=bis.server_address[1],
                     clair=clair.server_address[1], muet=muet.getsockname()[1], ferme=ferme.getsockname()[1],
                     charabia=charabia.getsockname()[1])
        for serveur in (https, autre, clair, autre_nom, bis):
            servir(serveur)
        threading.Thread(target=servir_du_charabia, args=(charabia,), daemon=True).start()
        gros_corps()
        annonce = json.dumps(dict(ports, ca=os.path.join(dossier, "ca", "ca.pem"))) + "\n"
        controle.sendall(annonce.encode())
        while controle.recv(4096):
            pass
    finally:
        ARRET.set()
        shutil.rmtree(dossier, ignore_errors=True)
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())

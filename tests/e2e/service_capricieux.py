#!/usr/bin/env python3
"""A release service that misbehaves on demand, for the network fault scenario.

Serves FOLDER over HTTPS on 127.0.0.1 (a port the system picks, written as
"pret PORT" once it listens). Before each request it reads FOLDER/.mode,
"MODE [END]": the mode applies to the paths that end with END (all of them
without it), the others are served normally:
  normal  the file, whole;
  503     "503 Service Unavailable", no body;
  coupe   the file's headers with its whole length, half of its body, then
          the connection closed (the network cut during a download);
  muet    the request read, then nothing at all until the client leaves.
Every request is written to standard output as "MODE PATH".

Usage: service_capricieux.py CERTIFICATE KEY FOLDER
"""
import http.server
import os
import socketserver
import ssl
import sys
import threading


class Service(http.server.BaseHTTPRequestHandler):
    dossier = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        try:
            with open(os.path.join(self.dossier, ".mode")) as f:
                mots = f.read().split()
        except OSError:
            mots = []
        mode = mots[0] if mots else "normal"
        if len(mots) > 1 and not self.path.endswith(mots[1]):
            mode = "normal"
        print(f"{mode} {self.path}", flush=True)
        if mode == "muet":
            # Until the client gives up: a read that only ends with its close.
            self.connection.settimeout(None)
            while self.connection.recv(1024):
                pass
            return
        if mode == "503":
            self.send_response(503)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        chemin = os.path.join(self.dossier, os.path.normpath(self.path.split("?")[0]).lstrip("/"))
        try:
            with open(chemin, "rb") as f:
                corps = f.read()
        except OSError:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(corps)))
        self.end_headers()
        if mode == "coupe":
            self.wfile.write(corps[: len(corps) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(corps)


class ServiceEnFils(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    certificat, cle, dossier = sys.argv[1:4]
    Service.dossier = dossier
    serveur = ServiceEnFils(("127.0.0.1", 0), Service)
    contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexte.load_cert_chain(certificat, cle)
    serveur.socket = contexte.wrap_socket(serveur.socket, server_side=True)
    print(f"pret {serveur.server_address[1]}", flush=True)
    serveur.serve_forever()


if __name__ == "__main__":
    main()

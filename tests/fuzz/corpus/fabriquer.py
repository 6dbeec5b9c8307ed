#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets, one folder per target. The seeds
are committed; run this again only to change them (it needs minisign for the
signatures, made with the test key of tests/fixtures). Inputs that libFuzzer
found and that became regression cases are kept in the same folders, named
regression_*, and are not written here."""

import base64
import gzip
import io
import json
import os
import struct
import subprocess
import tarfile
import tempfile

ICI = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(ICI, "..", "..", "fixtures")


def ecrire(cible, nom, octets):
    dossier = os.path.join(ICI, cible)
    os.makedirs(dossier, exist_ok=True)
    if isinstance(octets, str):
        octets = octets.encode("utf-8", "surrogateescape")
    with open(os.path.join(dossier, nom), "wb") as f:
        f.write(octets)


def gz(octets):
    return gzip.compress(octets, mtime=0)


# ---- bundles


def tar(entrees, format=tarfile.USTAR_FORMAT):
    """entrees: (name, bytes) for files, or (name, TarInfo changes) as a dict."""
    tampon = io.BytesIO()
    with tarfile.open(fileobj=tampon, mode="w", format=format) as t:
        for nom, contenu in entrees:
            info = tarfile.TarInfo(nom)
            info.mtime = 0
            if isinstance(contenu, dict):
                for cle, valeur in contenu.items():
                    setattr(info, cle, valeur)
                t.addfile(info)
            else:
                info.size = len(contenu)
                t.addfile(info, io.BytesIO(contenu))
    return tampon.getvalue()


FICHE = json.dumps({"version": "1.4.0", "logiciel_minimum": "0.1.0"}).encode()
INDEX = (b"<!doctype html><html><head><title>a <script> b</title>"
         b"<style>body{}</style><script src=\"https://x.test/a.js\"></script>"
         b"<script>let a = 1;\r\nlet b = '</scr' + 'ipt>';</script></head>"
         b"<body><!-- <script>no</script> --><textarea><style></textarea></body></html>")

ecrire("paquet", "valide.tar.gz", gz(tar([
    ("paquet.json", FICHE), ("index.html", INDEX), ("assets/app.js", b"console.log(1)\n"),
    ("assets/module.mjs", b"export {}"), ("lancement.html", b"<SCRIPT>x()</SCRIPT>"),
    ("assets/image.png", b"\x89PNG\r\n\x1a\n")])))
ecrire("paquet", "prefixe_point.tar.gz", gz(tar([
    ("./paquet.json", FICHE), ("./index.html", b"<p>"), ("./a/./b/c.js", b"1"), ("./._index.html", b"x")])))
ecrire("paquet", "remontee.tar.gz", gz(tar([("paquet.json", FICHE), ("index.html", b"x"), ("a/../../x.js", b"1")])))
ecrire("paquet", "absolu.tar.gz", gz(tar([("paquet.json", FICHE), ("/index.html", b"x")])))
ecrire("paquet", "windows.tar.gz", gz(tar([("paquet.json", FICHE), ("index.html", b"x"), ("c:\\x.js", b"1")])))
ecrire("paquet", "lien.tar.gz", gz(tar([
    ("paquet.json", FICHE), ("index.html", b"x"),
    ("lien.js", {"type": tarfile.SYMTYPE, "linkname": "/etc/passwd"}),
    ("dur.js", {"type": tarfile.LNKTYPE, "linkname": "index.html"}),
    ("dossier", {"type": tarfile.DIRTYPE})])))
ecrire("paquet", "sans_index.tar.gz", gz(tar([("paquet.json", FICHE), ("page.html", b"x")])))
ecrire("paquet", "fiche_mauvaise.tar.gz", gz(tar([
    ("paquet.json", b'{"version":"1.4.0","version":"2.0.0","logiciel_minimum":"0.1.0"}'), ("index.html", b"x")])))
ecrire("paquet", "deux_fois.tar.gz", gz(tar([
    ("paquet.json", FICHE), ("index.html", b"a"), ("index.html", b"<script>b</script>")])))
ecrire("paquet", "pax.tar.gz", gz(tar([
    ("paquet.json", FICHE), ("index.html", b"x"), ("\u00e9t\u00e9/" + "n" * 120 + ".js", b"1")],
    format=tarfile.PAX_FORMAT)))
ecrire("paquet", "gzip_sur_gzip.tar.gz", gz(gz(tar([("paquet.json", FICHE), ("index.html", b"x")]))))
ecrire("paquet", "tronque.tar.gz", gz(tar([("paquet.json", FICHE), ("index.html", b"x" * 3000)]))[:200])
ecrire("paquet", "pas_gzip.tar", tar([("paquet.json", FICHE), ("index.html", b"x")]))

# ---- HTML pages

for nom, texte in {
    "index.html": INDEX.decode(),
    "majuscules.html": "<SCRIPT SRC='http://a'></SCRIPT><Style Nonce=x>p{}</STYLE><sCrIpT>1</ScRiPt>",
    "non_fermees.html": "<script>let x = 1; <style>",
    "balise_non_finie.html": "<script src=\"https://a",
    "attributs.html": "<script src = 'https://a' type=module/><script src=http:x>2</script><style/ x=\"'\">a</style>",
    "deja_un_nonce.html": '<script nonce="__QUILLMOOR_JS_NONCE__" src="https://a"></script>',
    "fins_de_ligne.html": "<script>\r\n\r\r\n</script><script></script><script>\n</script >",
    "commentaires.html": "<!--><script>a</script><!-- --!><script>b</script><!--",
    "blancs_unicode.html": "<script\u00a0src\u2003=\u3000'https://a'></script>",
}.items():
    ecrire("page_html", nom, texte)
ecrire("page_html", "utf8_invalide.html", b"<script>\xff\xc3</script>\xed\xa0\x80<style>\xf4\x90\x80\x80</style>")

# ---- package card, manifest, release document

for nom, texte in {
    "valide.json": '{"version":"1.4.0","logiciel_minimum":"0.1.0","autre":[1,2]}',
    "manquante.json": '{"version":"1.4.0"}',
    "double.json": '{"version":"1","version":"2","logiciel_minimum":"0"}',
    "nombre.json": '{"version":1.4,"logiciel_minimum":"0.1.0"}',
    "tableau.json": '["version","logiciel_minimum"]',
}.items():
    ecrire("fiche", nom, texte)

for nom, texte in {
    "valide.json": '{"version":"1.5.0","url":"https://brenvik.fr/i/1.5.0.tar.gz","signature":"dW50cnVzdGVk"}',
    "echappements.json": '{"version":"1.5.0\\u0000","url":"\\ud83d\\ude00","signature":"","x":null}',
    "double.json": '{"version":"1","url":"u","signature":"s","url":"v"}',
    "manquante.json": '{"version":"1.5.0","url":"u"}',
    "profond.json": '{"version":"1","url":"u","signature":"s","x":' + "[" * 70 + "]" * 70 + "}",
}.items():
    ecrire("manifeste", nom, texte)

DOCUMENT = {"version": "0.2.0", "notes": "Nouveautes", "pub_date": "2025-01-01T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": "https://brenvik.fr/q", "signature": "c2ln"}}}
ecrire("document_de_version", "plus_recent", "0.1.174\n" + json.dumps(DOCUMENT))
ecrire("document_de_version", "meme_version", "0.2.0\n" + json.dumps(DOCUMENT))
ecrire("document_de_version", "sorte_d_installateur", "0.1.0\n" + json.dumps(
    {"version": "1.0.0-rc.1", "platforms": {"linux-x86_64-appimage": {"url": "u", "signature": "s"},
                                            "windows-x86_64": {}}}))
ecrire("document_de_version", "sans_plateforme", "0.1.0\n" + json.dumps(
    {"version": "9.0.0", "platforms": {"darwin-aarch64": {"url": "u", "signature": "s"}}}))
ecrire("document_de_version", "url_vide", "0.1.0\n" + json.dumps(
    {"version": "9.0.0", "platforms": {"linux-x86_64": {"url": "", "signature": "s"}}}))
ecrire("document_de_version", "courante_illisible", "v1\n{}")

# ---- program headers (first byte: the platform, 0 = linux-x86_64, 1 = linux-aarch64)


def elf(classe=2, donnees=1, type_=3, machine=62, taille=200):
    entete = b"\x7fELF" + bytes([classe, donnees, 1]) + bytes(9) + struct.pack("<HH", type_, machine)
    return entete + bytes(taille - len(entete))


for nom, octets in {
    "x86_64": b"\x00" + elf(),
    "aarch64": b"\x01" + elf(machine=183),
    "aarch64_pour_x86_64": b"\x00" + elf(machine=183),
    "32_bits": b"\x00" + elf(classe=1),
    "objet": b"\x00" + elf(type_=1),
    "gzip": b"\x00\x1f\x8b\x08\x00" + bytes(60),
    "court": b"\x00" + elf()[:40],
}.items():
    ecrire("programme", nom, octets)

# ---- versions

for nom, texte in {
    "simple": "1.2.3",
    "pre_et_construction": "1.0.0-alpha.1+build.001\n1.0.0-alpha\n1.0.0",
    "construction": "1.0.0+01\n1.0.0+1\n1.0.0",
    "grands": "18446744073709551615.0.0\n18446744073709551616.0.0\n0.0.0-0",
    "refusees": "01.2.3\n1.2\n1.2.3-\n1.2.3-01\nv1.2.3\n1.2.3+",
    "ordre_semver": "1.0.0-alpha.beta\n1.0.0-beta.2\n1.0.0-beta.11",
}.items():
    ecrire("version", nom, texte)

# ---- etat.json

for nom, texte in {
    "valide.json": json.dumps({"confirmee": "1.4.0", "essai": {"version": "1.5.0", "lancements": 2},
                               "refusees": ["1.3.0", "1.3.1"]}, indent=2),
    "vide.json": "{}",
    "essai_incomplet.json": '{"essai":{"version":"1.5.0"}}',
    "lancements_trop_grands.json": '{"essai":{"version":"1","lancements":4294967296}}',
    "refusees_nombres.json": '{"refusees":[1,2]}',
    "doublons.json": '{"refusees":["1","1"],"confirmee":"1","essai":{"version":"1","lancements":0}}',
}.items():
    ecrire("etat", nom, texte)

# ---- window placement

for nom, texte in {
    "objet.json": '{"x":-20,"y":10,"largeur":1100,"hauteur":760,"agrandie":false}',
    "tableau.json": "[1,2,3,4,true]",
    "limites.json": '{"x":-2147483648,"y":2147483647,"largeur":4294967295,"hauteur":0,"agrandie":true}',
    "hors_limites.json": '{"x":2147483648,"y":0,"largeur":-1,"hauteur":1.0,"agrandie":1}',
    "ancienne.json": '{"main":{"x":5,"y":6,"width":800,"height":600,"maximized":false}}',
    "ancienne_agrandie.json": '{"main":{"prev_x":1,"prev_y":2,"x":0,"y":0,"width":9,"height":9,"maximized":true},'
                              '"main":{"x":3,"y":4,"width":10,"height":10}}',
}.items():
    ecrire("place", nom, texte)

# ---- strict JSON and bridge messages (first byte: nesting limit)

for nom, texte in {
    "objet": '{"a":[1,2.5,-3e400,true,null,"\\u00e9\\ud83d\\ude00"],"b":{"c":{}}}',
    "double": '{"a":1,"b":{"a":2,"a":3}}',
    "profond": "[" * 80 + "]" * 80,
    "nul": '{"a":"x"}\x00{"b":1}',
    "surrogat_seul": '"\\ud800"',
    "grands_nombres": "[18446744073709551615,18446744073709551616,-9223372036854775809,1e308]",
}.items():
    ecrire("json_strict", nom, chr(64) + texte)

for nom, message in {
    "http_fetch.json": {"jeton": "j", "commande": "plugin:http|fetch",
                        "args": {"rid": 7, "url": "https://brenvik.fr", "method": "GET", "headers": [["a", "b"]],
                                 "body": None, "timeoutMs": 18446744073709551615}},
    "types.json": {"jeton": "j", "commande": "rpc_set", "args": {"b": True, "t": "\u00e9" * 40, "n": -1.5,
                                                                 "p": [["a", 1]], "o": {}, "z": None}},
    "args_tableau.json": {"jeton": "j", "commande": "x", "args": [1]},
}.items():
    ecrire("message_du_pont", nom, json.dumps(message, ensure_ascii=False))
ecrire("message_du_pont", "texte_coupe.json",
       b'{"commande":"c","args":{"k":"' + b"a" * 63 + b'\xc3\xa9","k2":"\xff"}}')

# ---- Discord frames


def trame(code, charge):
    if isinstance(charge, (dict, list)):
        charge = json.dumps(charge)
    if isinstance(charge, str):
        charge = charge.encode()
    return struct.pack("<II", code, len(charge)) + charge


PRET = trame(1, {"cmd": "DISPATCH", "evt": "READY", "data": {"v": 1}})
for nom, octets in {
    "pret": PRET,
    "ping_puis_pret": trame(3, "ping") + trame(4, "") + trame(1, {"evt": None}) + PRET,
    "refus": trame(1, {"evt": "ERROR", "data": {"code": 4000, "message": "Invalid client ID"}}),
    "fermeture": trame(2, {"code": 1000, "message": "bye"}),
    "fermeture_illisible": trame(2, "\xff"),
    "trop_grande": struct.pack("<II", 1, 65537),
    "a_la_limite": trame(1, '{"evt":"READY"}' + " " * (65536 - 15)),
    "code_inconnu": trame(9, "{}"),
    "tronquee": PRET[:20],
    "json_invalide": trame(1, "[1,2]"),
    "pret_puis_suite": PRET + trame(3, "p") + trame(1, {"nonce": "x", "evt": "ERROR"}) + trame(2, {}),
    "pret_puis_trop_grande": PRET + struct.pack("<II", 3, 0xFFFFFFFF),
}.items():
    ecrire("trame_discord", nom, octets)

# ---- signatures (first byte: 0 = the test key, 1 = the key is in the input)

CLE = base64.b64encode(open(os.path.join(FIXTURES, "cle-test.pub"), "rb").read())
with tempfile.TemporaryDirectory() as d:
    donnees = os.path.join(d, "donnees")
    with open(donnees, "wb") as f:
        f.write(b"une archive\n")
    for nom, options in {"prehachee": [], "ancienne": ["-l"]}.items():
        subprocess.run(["minisign", "-S", *options, "-s", os.path.join(FIXTURES, "cle-test.key"), "-m", donnees,
                        "-x", os.path.join(d, nom), "-t", "commentaire"], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
        sig = base64.b64encode(open(os.path.join(d, nom), "rb").read())
        ecrire("signature", nom, b"\x00" + sig + b"\x00une archive\n")
        ecrire("signature", nom + "_cle_donnee", b"\x01" + CLE + b"\x00 " + sig + b"\n\x00une archive\n")
        ecrire("signature", nom + "_autre_archive", b"\x00" + sig + b"\x00une archive!\n")
ecrire("signature", "pas_base64", b"\x00???\x00x")
ecrire("signature", "cle_vide", b"\x01\x00\x00x")

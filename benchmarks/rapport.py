#!/usr/bin/env python3
"""Writes the Markdown report of scripts/mesurer.sh from the files it left in
BUILD/donnees: benchmark.json, outils.txt, processus.txt, composition.txt.
Usage: rapport.py BUILD > rapport.md"""

import datetime
import gzip
import json
import os
import platform
import re
import statistics
import subprocess
import sys

construction = sys.argv[1]
donnees = os.path.join(construction, "donnees")


def lire(nom, defaut=""):
    try:
        with open(os.path.join(donnees, nom), encoding="utf-8") as f:
            return f.read()
    except OSError:
        return defaut


def commande(*args):
    try:
        return subprocess.run(args, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return "?"


def machine():
    cpu = "?"
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for ligne in f:
            if ligne.startswith("model name"):
                cpu = ligne.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as f:
        ram = int(f.readline().split()[1]) / 1024 / 1024
    try:
        with open("/etc/debian_version", encoding="utf-8") as f:
            debian = f.read().strip()
    except OSError:
        debian = "?"
    return [
        f"- Processeur : {cpu}, {os.cpu_count()} cœurs",
        f"- Mémoire : {ram:.1f} Gio",
        f"- Noyau : {platform.release()}",
        f"- Debian : {debian}",
        f"- Compilateur : {commande('g++', '--version').splitlines()[0]} (Release, -O3)",
        f"- WebKitGTK : {commande('pkg-config', '--modversion', 'webkit2gtk-4.1')}",
        f"- Date : {datetime.datetime.now().astimezone().strftime('%Y-%m-%d %H:%M %Z')}",
    ]


# ---- Google Benchmark: median real time (ms) and bytes per second
bancs = {}
try:
    for b in json.loads(lire("benchmark.json", "{}")).get("benchmarks", []):
        if b.get("aggregate_name", "median") != "median":
            continue
        nom = b["run_name"].split("/")[0]
        bancs[nom] = b
except json.JSONDecodeError:
    pass


def ms(nom):
    b = bancs.get(nom)
    return b["real_time"] if b else None


def mbs(nom):
    b = bancs.get(nom)
    return b["bytes_per_second"] / 1e6 if b and "bytes_per_second" in b else None


outils = {}
for ligne in lire("outils.txt").splitlines():
    nom, us = ligne.split()
    outils.setdefault(nom, []).append(int(us) / 1000)


def mediane(v):
    return statistics.median(v) if v else None


def f(v, unite="ms", chiffres=0):
    return "—" if v is None else f"{v:,.{chiffres}f} {unite}".replace(",", " ")


def rapport(a, b):
    return "—" if a is None or b is None or b == 0 else f"× {a / b:.2f}"


composition = lire("composition.txt").split()
taille, nfichiers, deplies, bruts = (int(x) for x in composition) if len(composition) == 4 else (0, 0, 0, 0)

# ---- whole-process figures
processus = {}
for ligne in lire("processus.txt").splitlines():
    cle, _, valeur = ligne.partition("=")
    processus[cle] = valeur


def serie(prefixe, indice):
    valeurs = []
    for cle, valeur in processus.items():
        if re.fullmatch(prefixe + r"\.\d+", cle):
            v = int(valeur.split()[indice])
            if v >= 0:
                valeurs.append(v)
    return valeurs


def resume(valeurs):
    if not valeurs:
        return "—"
    return f"{statistics.median(valeurs):.0f} ms ({min(valeurs)}–{max(valeurs)}, n={len(valeurs)})"


def memoire(cle):
    valeur = processus.get(cle)
    if not valeur:
        return None, "—"
    morceaux = valeur.split()
    total = int(morceaux[0])
    detail = ", ".join(f"{m.split(':')[0]} {int(m.split(':')[1]) / 1024:.0f}" for m in morceaux[1:])
    return total / 1024, f"{total / 1024:.0f} Mio ({detail})"


# ---- page weight of the first screen
dist = os.path.join(construction, "pages", "dist")


def poids_des_pages():
    try:
        with open(os.path.join(dist, "index.html"), encoding="utf-8") as fichier:
            index = fichier.read()
    except OSError:
        return []
    refs = re.findall(r'<script[^>]*\bsrc="([^"]+)"', index)
    refs += re.findall(r'<link[^>]*\brel="modulepreload"[^>]*\bhref="([^"]+)"', index)
    refs += re.findall(r'<link[^>]*\brel="stylesheet"[^>]*\bhref="([^"]+)"', index)
    refs += re.findall(r'<link[^>]*\bhref="([^"]+)"[^>]*\brel="(?:stylesheet|modulepreload)"', index)
    lignes = []
    for genre, ext in (("JavaScript", ".js"), ("CSS", ".css")):
        brut = comprime = 0
        fichiers = sorted({r for r in refs if r.split("?")[0].endswith(ext) and not r.startswith("http")})
        for r in fichiers:
            with open(os.path.join(dist, r.lstrip("/")), "rb") as fichier:
                octets = fichier.read()
            brut += len(octets)
            comprime += len(gzip.compress(octets, 9))
        lignes.append((genre, len(fichiers), brut, comprime))
    return lignes


s = []
s.append("# Quillmoor desktop — mesures")
s.append("")
s += machine()
s.append("")
s.append("Produit par `scripts/mesurer.sh` (construction `build/mesures`, Release, valeurs du préréglage `demo`, "
         "origine `https://127.0.0.1:8453`). Durées en processus : médiane de 3 répétitions Google Benchmark ; "
         "outils externes : médiane de 5 exécutions.")
s.append("")
s.append("## Travail de la coquille en processus")
s.append("")
s.append(f"Paquet de mesure : {taille / 2**20:.1f} Mio gzip, {nfichiers} fichiers, {deplies / 2**20:.1f} Mio dépliés "
         f"dont {bruts / 2**20:.1f} Mio incompressibles (polices, images) ; JavaScript, CSS et pages HTML générés, "
         "toujours les mêmes octets.")
s.append("")
s.append("| Mesure | Quillmoor | Référence | Rapport |")
s.append("|---|---|---|---|")
d, lb, tr = ms("deplier"), ms("lecture_libarchive_seule"), mediane(outils.get("tar", []))
s.append(f"| Dépliage du paquet (`deplier_le_paquet`) | {f(d)} ({f(mbs('deplier'), 'Mo/s')}) | "
         f"libarchive, lecture seule des données : {f(lb)} | {rapport(d, lb)} |")
s.append(f"| Dépliage du paquet | {f(d)} | `tar -xzf` vers /dev/shm : {f(tr)} | {rapport(d, tr)} |")
v, mn = ms("verifier"), mediane(outils.get("minisign", []))
s.append(f"| Vérification de signature, 64 Mio (`verifier_la_signature`) | {f(v)} ({f(mbs('verifier'), 'Mo/s')}) | "
         f"`minisign -V` : {f(mn)} | {rapport(v, mn)} |")
r, e = ms("reecrire"), ms("empreinte_de_la_page")
scripts = int(bancs.get("reecrire", {}).get("scripts_en_ligne", 0))
s.append(f"| Réécriture HTML, page de 8 Mio, {scripts} scripts en ligne | {f(mbs('reecrire'), 'Mo/s')} ({f(r, 'ms', 1)}) | "
         f"SHA-256 de la page entière : {f(mbs('empreinte_de_la_page'), 'Mo/s')} | {rapport(r, e)} |")
s.append("")
s.append("## Processus entier")
s.append("")
s.append("Sous Xvfb 1280×800 avec openbox, session D-Bus et trousseau privés, service de démo local. Les instants "
         "sont observés de l'extérieur, depuis le lancement du processus :")
s.append("")
s.append("- *lancement affiché* : la fenêtre « Quillmoor » de 240 px devient visible (sondage `xdotool`, pas d'environ 5 ms) ;")
s.append("- *premier script de la page* : premier appel D-Bus au Secret Service (`dbus-monitor`) — seule la page "
         "le provoque, en demandant le jeton par le pont au tout début de son script ;")
s.append("- *première requête au service* : horodatée par le service de démo lui-même (préchargement "
         "`benchmarks/journal_des_requetes.cjs`) ;")
s.append("- *premier écran* : la fenêtre principale visible, après la fin du lancement demandée par la page "
         "(la porte attend volontairement 900 ms après le chargement, le tableau de bord ses premières données).")
s.append("")
s.append("| Mesure | Quillmoor | Référence |")
s.append("|---|---|---|")
vue = processus.get("vue.fenetre")
s.append(f"| Lancement → lancement affiché (porte) | {resume(serie('porte', 0))} | vue WebKitGTK nue → fenêtre visible : "
         f"{vue + ' ms' if vue else '—'} |")
s.append(f"| Lancement → premier script de la page (porte) | {resume(serie('porte', 1))} | |")
s.append(f"| Lancement → premier écran (porte) | {resume(serie('porte', 3))} | dont 900 ms d'attente voulue |")
s.append(f"| Lancement → lancement affiché (connecté) | {resume(serie('tableau', 0))} | |")
s.append(f"| Lancement → premier script de la page (connecté) | {resume(serie('tableau', 1))} | |")
s.append(f"| Lancement → première requête au service (connecté) | {resume(serie('tableau', 2))} | |")
s.append(f"| Lancement → premier écran (tableau de bord) | {resume(serie('tableau', 3))} | |")
porte, texte_porte = memoire("porte.pss")
tableau, texte_tableau = memoire("tableau.pss")
nue5, texte_nue5 = memoire("vue.pss5")
nue60, texte_nue60 = memoire("vue.pss60")
s.append(f"| PSS à la porte (profil neuf, 5 s après) | {texte_porte} | vue nue, mêmes pages, 5 s : {texte_nue5} |")
s.append(f"| PSS sur le tableau de bord après 1 min | {texte_tableau} | vue nue, 60 s : {texte_nue60} |")
if porte and nue5:
    s.append(f"| Surcoût de la coquille (porte − vue nue) | {porte - nue5:.0f} Mio | |")
s.append("")
s.append("PSS : somme des `Pss` de `/proc/<pid>/smaps_rollup` du processus et de ses descendants (processus web et "
         "réseau de WebKit), en Mio. La vue nue (`benchmarks/vue_nue.c`) charge `dist/index.html` servi en HTTP local : "
         "hors de la coquille les pages n'ont pas de pont et s'arrêtent à leur premier écran.")
s.append("")
s.append("## Poids des pages du premier écran")
s.append("")
s.append("| Ressources référencées par `dist/index.html` | Fichiers | Brut | gzip -9 |")
s.append("|---|---|---|---|")
for genre, n, brut, comprime in poids_des_pages():
    s.append(f"| {genre} | {n} | {brut / 1024:.1f} Kio | {comprime / 1024:.1f} Kio |")
s.append("")
s.append("## Étape la plus lente du travail propre de la coquille")
s.append("")
s.append("Au dépliage, une fois les données décompressées (zlib, la moitié du temps, la même que libarchive seule), "
         "le SHA-256 de chaque script `.js` (libsodium, sans instructions SHA) pèse environ 30 % du temps. Les "
         "empreintes sont maintenant calculées sur plusieurs fils (jusqu'à 4, par tranches d'octets égales) au-delà "
         "de 4 Mio de scripts : environ 500 → 405 ms sur 2 cœurs pour ce paquet. Le paquet embarqué ne fait que "
         "quelques centaines de Kio : au lancement, le travail de la coquille reste de l'ordre de la milliseconde, "
         "et l'essentiel du délai est celui de WebKit (processus web, réseau, rendu).")
print("\n".join(s))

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
        if re.fullmatch(re.escape(prefixe) + r"\.\d+", cle):
            v = int(valeur.split()[indice])
            if v >= 0:
                valeurs.append(v)
    return valeurs


def resume(valeurs):
    if not valeurs:
        return "—"
    return f"{statistics.median(valeurs):.0f} ms ({min(valeurs)}–{max(valeurs)}, n={len(valeurs)})"


# A memory record: total PSS in KiB, then "name:KiB" per process, then "uss:KiB".
def lire_memoire(valeur):
    morceaux = valeur.split()
    par_processus = [m.split(":") for m in morceaux[1:] if not m.startswith("uss:")]
    uss = next((int(m[4:]) for m in morceaux[1:] if m.startswith("uss:")), None)
    return int(morceaux[0]), par_processus, uss


def memoire(cle):
    valeur = processus.get(cle)
    if not valeur:
        return None, "—"
    total, par_processus, uss = lire_memoire(valeur)
    detail = ", ".join(f"{nom} {int(k) / 1024:.0f}" for nom, k in par_processus)
    texte_uss = "" if uss is None else f" ; USS {uss / 1024:.0f} Mio"
    return total / 1024, f"{total / 1024:.0f} Mio ({detail}){texte_uss}"


# Median total PSS (MiB) over the launches that recorded one under `prefixe.N`.
def memoires(prefixe, quoi="pss"):
    valeurs = []
    for k, v in processus.items():
        if re.fullmatch(re.escape(prefixe) + r"\.\d+", k):
            total, _, uss = lire_memoire(v)
            valeur = total if quoi == "pss" else uss
            if valeur is not None:
                valeurs.append(valeur / 1024)
    if not valeurs:
        return None, "—"
    m = statistics.median(valeurs)
    return m, f"{m:.0f} Mio ({min(valeurs):.0f}–{max(valeurs):.0f}, n={len(valeurs)})"


# ---- launch timelines: median time of each event's first occurrence, per kind
def chronologie(prefixe):
    dossier = os.path.join(donnees, "chronologie")
    instants = {}
    ordre = {}
    try:
        noms = sorted(n for n in os.listdir(dossier) if re.fullmatch(re.escape(prefixe) + r"\.\d+\.txt", n))
    except OSError:
        return []
    for nom in noms:
        vus = set()
        with open(os.path.join(dossier, nom), encoding="utf-8") as fichier:
            for ligne in fichier:
                t, _, evenement = ligne.strip().partition(" ")
                if not evenement or evenement in vus:
                    continue
                vus.add(evenement)
                instants.setdefault(evenement, []).append(int(t))
    lignes = []
    for evenement, valeurs in instants.items():
        lignes.append((statistics.median(valeurs), evenement, len(valeurs)))
    lignes.sort()
    return [(m, e, n, len(noms)) for m, e, n in lignes]


# ---- page weight of the first screen
dist = os.path.join(construction, "pages", "dist")


def references_de_la_page(nom):
    try:
        with open(os.path.join(dist, nom), encoding="utf-8") as fichier:
            page = fichier.read()
    except OSError:
        return []
    refs = re.findall(r'<script[^>]*\bsrc="([^"]+)"', page)
    refs += re.findall(r'<link[^>]*\brel="(?:stylesheet|modulepreload)"[^>]*\bhref="([^"]+)"', page)
    refs += re.findall(r'<link[^>]*\bhref="([^"]+)"[^>]*\brel="(?:stylesheet|modulepreload)"', page)
    return [r.split("?")[0].lstrip("/") for r in refs
            if re.search(r"\.(m?js|css)(\?|$)", r) and not re.match(r"^[a-z]+:", r, re.I)]


def fermeture(depart):
    """The files loaded with DEPART: each script with the scripts it imports
    statically (a dynamic import() is fetched later, not counted)."""
    vus, a_voir = set(), list(depart)
    while a_voir:
        nom = a_voir.pop()
        if nom in vus or not os.path.isfile(os.path.join(dist, nom)):
            continue
        vus.add(nom)
        if nom.endswith(".js"):
            with open(os.path.join(dist, nom), encoding="utf-8") as fichier:
                code = fichier.read()
            dossier = os.path.dirname(nom)
            for cible in re.findall(r'(?:\bimport|\bfrom)\s*["\']\./([^"\']+\.js)["\']', code):
                a_voir.append(os.path.join(dossier, cible))
    return vus


def poids(fichiers):
    """(JavaScript raw, gzip -9, CSS raw, gzip -9, file count)."""
    js = js_gz = css = css_gz = 0
    for nom in fichiers:
        with open(os.path.join(dist, nom), "rb") as fichier:
            octets = fichier.read()
        if nom.endswith(".css"):
            css, css_gz = css + len(octets), css_gz + len(gzip.compress(octets, 9))
        else:
            js, js_gz = js + len(octets), js_gz + len(gzip.compress(octets, 9))
    return js, js_gz, css, css_gz, len(fichiers)


# What the page loads before it draws its first screen: the main page's and the
# splash's scripts and sheets, then the script of the door or of the dashboard
# with what it imports (status-app/premier-ecran.ts checks the same at build).
def poids_des_pages():
    base = references_de_la_page("index.html") + references_de_la_page("lancement.html")
    if not base:
        return []
    lignes = [("page et lancement seuls", poids(fermeture(base)))]
    for ecran, prefixe in (("porte", "Porte-"), ("tableau de bord", "Tableau-")):
        dossier = os.path.join(dist, "assets")
        morceaux = [f"assets/{n}" for n in sorted(os.listdir(dossier)) if n.startswith(prefixe) and n.endswith(".js")]
        if morceaux:
            lignes.append((ecran, poids(fermeture(base + morceaux))))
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
taille_nue = lire("taille.txt").strip()
if taille_nue:
    s.append(f"| Exécutable sans symboles (`strip`) | {int(taille_nue) / 1e6:.2f} Mo | plafond : 5 Mo | "
             f"{rapport(int(taille_nue) / 1e6, 5)} |")
s.append("")
s.append("## Processus entier")
s.append("")
charge = lire("charge.txt").strip().splitlines()
s.append("Sous Xvfb 1280×800 avec openbox, avec un dossier personnel, des dossiers XDG, une session D-Bus et un "
         "trousseau propres à la mesure (le trousseau de l'utilisateur n'est jamais touché), service de démo local. "
         "Charge de la machine (`uptime`) au début et à la fin des lancements :")
s.append("")
for ligne in charge:
    s.append(f"- `{ligne.strip()}`")
s.append("")
variantes = [v for v in ("quillmoor", "reference") if serie(f"{v}.tableau", 3)]
s.append("Les instants sont observés depuis le lancement du processus : *premier écran* = la fenêtre principale "
         "visible (sondage `xdotool` toutes les 10 ms environ) ; *premier script de la page* = premier appel de la "
         "page au pont (marque du programme), que la page fait pendant ses scripts, avant `DOMContentLoaded` ; "
         "*première requête* = horodatée par le service de démo. " + ("La colonne *référence* est une autre construction du programme lancée en alternance avec "
                     "celle-ci (A/B/A/B), sous la même charge." if "reference" in variantes else ""))
s.append("")


# Per launch of a kind, the time of the first timeline event that `choisir` accepts.
def instants(prefixe, choisir):
    dossier = os.path.join(donnees, "chronologie")
    valeurs = []
    for e in sorted(os.listdir(dossier)) if os.path.isdir(dossier) else []:
        if re.fullmatch(re.escape(prefixe) + r"\.\d+\.txt", e):
            with open(os.path.join(dossier, e), encoding="utf-8") as fichier:
                for ligne in fichier:
                    t, _, ev = ligne.strip().partition(" ")
                    if choisir(ev):
                        valeurs.append(int(t))
                        break
    return valeurs


def premier_script(prefixe):
    return instants(prefixe, lambda ev: ev.startswith("commande "))


entete = "| Mesure | Quillmoor |" + (" Référence (A/B) |" if "reference" in variantes else "")
s.append(entete)
s.append("|---|---|" + ("---|" if "reference" in variantes else ""))


def ligne(titre, fonction):
    cellules = [fonction("quillmoor")] + ([fonction("reference")] if "reference" in variantes else [])
    s.append(f"| {titre} | " + " | ".join(cellules) + " |")


ligne("Lancement → fenêtre de lancement visible (porte)", lambda v: resume(serie(f"{v}.porte", 0)))
ligne("Lancement → premier script de la page (porte)", lambda v: resume(premier_script(f"{v}.porte")))
ligne("Lancement → premier écran (porte, dont 900 ms d'attente voulue)", lambda v: resume(serie(f"{v}.porte", 3)))
ligne("Lancement → premier script de la page (connecté)", lambda v: resume(premier_script(f"{v}.tableau")))
ligne("Lancement → premier appel au Secret Service (connecté)", lambda v: resume(serie(f"{v}.tableau", 1)))
ligne("Lancement → première requête au service (connecté)", lambda v: resume(serie(f"{v}.tableau", 2)))
ligne("Lancement → compte connu (`fenetre_principale`, avant l'attente voulue de 3 000 ms)",
      lambda v: resume(instants(f"{v}.tableau", lambda ev: ev == "commande fenetre_principale")))
ligne("Lancement → tableau de bord à l'écran", lambda v: resume(serie(f"{v}.tableau", 3)))
ligne("Lancement → liste des bots envoyée par le service",
      lambda v: resume(instants(f"{v}.tableau", lambda ev: ev == "reponse GET /api/client/bots")))
ligne("PSS à la porte, 2 s après le premier écran", lambda v: memoires(f"{v}.porte.pss")[1])
ligne("PSS sur le tableau de bord, 3 s après le premier écran", lambda v: memoires(f"{v}.tableau.pss3")[1])
ligne("USS à la porte, 2 s après le premier écran", lambda v: memoires(f"{v}.porte.pss", "uss")[1])
ligne("USS sur le tableau de bord, 3 s après le premier écran", lambda v: memoires(f"{v}.tableau.pss3", "uss")[1])
ligne("PSS sur le tableau de bord après 1 min (médiane de 5 relevés, de 56 à 64 s)",
      lambda v: memoire(f"{v}.tableau.pss")[1])
s.append("")
vue = serie("vue", 0)
nue5, texte_nue5 = memoire("vue.pss5")
nue60, texte_nue60 = memoire("vue.pss60")
s.append("Référence : vue WebKitGTK nue (`benchmarks/vue_nue.c`) chargeant les mêmes pages construites "
         "(`dist/index.html`) par un schéma propre déclaré sûr, comme la coquille ; son *premier script* est "
         "l'événement `DOMContentLoaded` de la page (ses scripts modules ont tourné). Hors de la coquille les pages "
         "n'ont pas de pont et restent à leur écran de démarrage.")
s.append("")
s.append("| Référence | Valeur | Quillmoor / référence |")
s.append("|---|---|---|")
q_porte = premier_script("quillmoor.porte") + premier_script("quillmoor.tableau")
s.append(f"| Vue nue : lancement → premier script | {resume(vue)} | "
         f"{rapport(mediane(q_porte), mediane(vue))} (premier script de la page, porte et connecté) |")
porte, _ = memoires("quillmoor.porte.pss")
tableau, _ = memoire("quillmoor.tableau.pss")
s.append(f"| Vue nue : PSS 2 s après son premier script | {texte_nue5} | porte − vue nue : "
         f"{'—' if porte is None or nue5 is None else f'{porte - nue5:+.0f} Mio'} |")
s.append(f"| Vue nue : PSS après 1 min (médiane de 5 relevés, de 56 à 64 s) | {texte_nue60} | "
         "tableau de bord − vue nue : "
         f"{'—' if tableau is None or nue60 is None else f'{tableau - nue60:+.0f} Mio'} |")
s.append("")
s.append("PSS : somme des `Pss` de `/proc/<pid>/smaps_rollup` du processus et de ses descendants (processus web et "
         "réseau de WebKit), en Mio. Les pages partagées des bibliothèques y sont divisées entre tous les processus "
         "qui les projettent : la PSS baisse quand d'autres programmes WebKit tournent sur la machine. L'USS (pages "
         "propres au processus, `Private_Clean` + `Private_Dirty`) n'en dépend pas : c'est elle qui compare deux "
         "constructions sur une machine partagée.")
s.append("")

for v, titre in (("quillmoor", "connecté"), ("quillmoor", "porte")):
    lignes = chronologie(f"{v}.{'tableau' if titre == 'connecté' else 'porte'}")
    if not lignes:
        continue
    s.append(f"### Chronologie d'un lancement ({titre})")
    s.append("")
    s.append("Médiane, sur les lancements, de la première occurrence de chaque événement, en ms depuis le lancement "
             "du processus. Marques du programme (`QUILLMOOR_CHRONOLOGIE`), fenêtres vues par `xdotool`, premier "
             "appel au Secret Service (`dbus-monitor`), requêtes et réponses du service de démo.")
    s.append("")
    s.append("| ms | Événement | Vu dans |")
    s.append("|---:|---|---|")
    for m, e, n, total in lignes:
        s.append(f"| {m:.0f} | {e} | {n}/{total} |")
    s.append("")

endurance = sorted((int(k.split(".")[1]), v) for k, v in processus.items() if re.fullmatch(r"endurance\.\d+", k))
if endurance:
    s.append(f"### Endurance sur le tableau de bord ({endurance[-1][0]} min)")
    s.append("")
    s.append("Un bot change d'état toutes les 5 s, un autre reste hors ligne au-delà du délai d'alerte (1 min). "
             "PSS (Mio), descripteurs ouverts et fils, processus et descendants :")
    s.append("")
    # "pss fds threads", or "pss uss fds threads"
    def champs(v):
        c = [int(x) for x in v.split()]
        return (c[0], None, c[1], c[2]) if len(c) == 3 else tuple(c)

    s.append("| Minute | PSS | USS | Descripteurs | Fils |")
    s.append("|---:|---:|---:|---:|---:|")
    for minute, v in endurance:
        pss_k, uss_k, fds, fils = champs(v)
        s.append(f"| {minute} | {pss_k / 1024:.1f} | {'—' if uss_k is None else f'{uss_k / 1024:.1f}'} | {fds} | {fils} |")
    premier, dernier = champs(endurance[0][1]), champs(endurance[-1][1])
    s.append("")
    ecart_uss = ("" if premier[1] is None or dernier[1] is None
                 else f", USS {(dernier[1] - premier[1]) / premier[1] * 100:+.1f} %")
    s.append(f"De la minute {endurance[0][0]} à la minute {endurance[-1][0]} : PSS "
             f"{(dernier[0] - premier[0]) / premier[0] * 100:+.1f} %{ecart_uss}, descripteurs "
             f"{dernier[2] - premier[2]:+d}, fils {dernier[3] - premier[3]:+d}.")
    # One reading a minute catches the web process on either side of its heap
    # swings, and WebKit's worker threads come and go: each half's range says
    # whether anything grows.
    if len(endurance) >= 10:
        moitie = len(endurance) // 2
        def plage(lignes, i, echelle=1):
            valeurs = [champs(v)[i] / echelle for _, v in lignes]
            return f"{min(valeurs):.0f}–{max(valeurs):.0f}"
        premiere, seconde = endurance[:moitie], endurance[moitie:]
        s.append(f"Première moitié / seconde moitié : PSS {plage(premiere, 0, 1024)} / {plage(seconde, 0, 1024)} Mio, "
                 f"descripteurs {plage(premiere, 2)} / {plage(seconde, 2)}, fils {plage(premiere, 3)} / "
                 f"{plage(seconde, 3)}.")
    if "endurance.notifications" in processus:
        s.append(f"Notifications demandées pendant l'endurance : {processus['endurance.notifications']}.")
    s.append("")



# ---- the page's requests: "sequentielles=MS concurrentes=MS cpu=MS cpu_tous=MS" per run
def requetes(prefixe):
    runs = []
    for cle, valeur in processus.items():
        if cle.startswith(prefixe + "."):
            champs = dict(m.split("=", 1) for m in valeur.split() if "=" in m)
            runs.append({k: float(v) for k, v in champs.items()})
    return runs


def mediane_de(runs, champ, diviseur=1.0):
    return mediane([r[champ] / diviseur for r in runs if champ in r])


if any(cle.startswith("requetes.") for cle in processus):
    n = int(os.environ.get("QUILLMOOR_MESURES_REQUETES", "200"))
    s.append("## Requêtes de la page")
    s.append("")
    s.append(f"Une petite réponse JSON sur 127.0.0.1 (`benchmarks/service_json.cjs`, Node), {n} requêtes GET l'une "
             "après l'autre puis autant avec 8 en vol à la fois : la page de test les fait par la commande HTTP du "
             "pont de la coquille (lien `brenvik://autotest/requetes`, construction `build/mesures-pont`), la vue "
             "nue avec `fetch()` (`benchmarks/requetes/`), lancées en alternance. Durée par requête mesurée par la "
             "page (`performance.now()`), médiane des lancements ; processeur : temps utilisateur et système du "
             "processus principal pendant les deux séries, par requête (la coquille fait ses requêtes dans son "
             "propre processus, la vue nue dans le processus réseau de WebKit, compté dans « tous processus »). "
             "Objectif : par le pont ≤ 1,2 × `fetch()`.")
    s.append("")
    s.append("| Protocole | Série | Par le pont | `fetch()` dans la vue nue | Rapport |")
    s.append("|---|---|---|---|---|")
    nom_du_protocole = {"h1": "HTTPS/1.1", "h2": "HTTP/2"}
    for protocole in ("h1", "h2"):
        pont, vue = requetes(f"requetes.pont.{protocole}"), requetes(f"requetes.vue.{protocole}")
        for serie_, titre in (("sequentielles", "l'une après l'autre"), ("concurrentes", "8 en vol")):
            a, b = mediane_de(pont, serie_), mediane_de(vue, serie_)
            s.append(f"| {nom_du_protocole[protocole]} | {titre} | {f(a, 'ms', 3)} | {f(b, 'ms', 3)} | {rapport(a, b)} |")
    s.append("")
    s.append("| Protocole | Processeur par requête | Coquille | Vue nue |")
    s.append("|---|---|---|---|")
    for protocole in ("h1", "h2"):
        pont, vue = requetes(f"requetes.pont.{protocole}"), requetes(f"requetes.vue.{protocole}")
        for champ, titre in (("cpu", "processus principal"), ("cpu_tous", "tous processus")):
            a, b = mediane_de(pont, champ, 2 * n), mediane_de(vue, champ, 2 * n)
            s.append(f"| {nom_du_protocole[protocole]} | {titre} | {f(a, 'ms', 3)} | {f(b, 'ms', 3)} |")
    s.append("")
    s.append("Le client HTTP seul (`benchmarks/requetes.cpp`), avec le cache de connexions (un client pour toutes "
             "les requêtes, comme dans le programme) et sans (un client par requête : poignées, connexion, poignée "
             "de main TLS et magasin de confiance neufs à chaque fois) ; durée et processeur par requête, médianes :")
    s.append("")
    s.append("| Protocole | Série | Avec le cache | Sans | Processeur avec | Processeur sans |")
    s.append("|---|---|---|---|---|---|")
    for protocole in ("h1", "h2"):
        for serie_, titre in (("sequentielles", "l'une après l'autre"), ("concurrentes", "8 en vol")):
            valeurs = {}
            for mode in ("cache", "sans-cache"):
                prefixe = f"requetes.client.{protocole}.{mode}.{serie_}."
                lignes = [v.split() for k, v in processus.items() if k.startswith(prefixe)]
                valeurs[mode] = (mediane([float(x[0]) for x in lignes]), mediane([float(x[1]) for x in lignes]))
            s.append(f"| {nom_du_protocole[protocole]} | {titre} | {f(valeurs['cache'][0], 'ms', 3)} | "
                     f"{f(valeurs['sans-cache'][0], 'ms', 3)} | {f(valeurs['cache'][1], 'ms', 3)} | "
                     f"{f(valeurs['sans-cache'][1], 'ms', 3)} |")
    s.append("")

s.append("## Poids des pages du premier écran")
s.append("")
s.append("Ce que la page charge avant de dessiner son premier écran : scripts et feuilles de `dist/index.html` et de "
         "`dist/lancement.html`, puis le script de la porte ou du tableau de bord avec ce qu'il importe statiquement "
         "(les autres écrans sont des scripts à part, chargés ensuite). Plafond : 30 000 octets (JS + CSS, gzip -9), "
         "vérifié aussi à chaque construction des pages.")
s.append("")
s.append("| Premier écran | Fichiers | JavaScript brut | JavaScript gzip -9 | CSS brut | CSS gzip -9 | JS + CSS gzip -9 |")
s.append("|---|---|---|---|---|---|---|")
for ecran, (js, js_gz, css, css_gz, n) in poids_des_pages():
    s.append(f"| {ecran} | {n} | {js / 1024:.1f} Kio | {js_gz / 1024:.1f} Kio | {css / 1024:.1f} Kio | "
             f"{css_gz / 1024:.1f} Kio | {(js_gz + css_gz) / 1024:.1f} Kio ({js_gz + css_gz} octets) |")
s.append("")
s.append("## Étape la plus lente du travail propre de la coquille")
s.append("")
s.append("Au dépliage, une fois les données décompressées (zlib, la moitié du temps, la même que libarchive seule), "
         "le SHA-256 de chaque script `.js` (libsodium, sans instructions SHA) pèse environ 30 % du temps. L'archive "
         "est maintenant lue sur un fil pendant qu'un autre calcule les empreintes et réécrit les pages de ce qui en "
         "est déjà sorti (le paquet embarqué compris). Le fil qui lit donne le rythme : il copie une seule fois les "
         "blocs de libarchive, dans des tampons déjà en mémoire que l'autre fil lui rend après en avoir gardé sa "
         "propre copie, si bien que les défauts de page des fichiers gardés tombent sur l'autre fil ; sa part ne "
         "dépasse plus celle de libarchive seule. Le paquet embarqué ne fait que "
         "quelques centaines de Kio : au lancement, le travail de la coquille reste de l'ordre de la milliseconde, "
         "et l'essentiel du délai est celui de WebKit (processus web, réseau, rendu).")
print("\n".join(s))

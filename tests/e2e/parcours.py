"""User journeys of the real program, driven through WebKitWebDriver and
checked from outside too (standard-error lines, the keyring, X window state,
files). Run by parcours.sh, which starts the services around it.
Usage: parcours.py PROGRAM WEBDRIVER_PORT WORK_FOLDER CAPTURES_FOLDER"""

import filecmp
import json
import os
import pathlib
import shutil
import ssl
import urllib.request
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from pilote import ErreurWebDriver, Pilote  # noqa: E402
from plateau import quitter_par_le_plateau, vivant  # noqa: E402

programme, port, travail, captures = sys.argv[1], int(sys.argv[2]), pathlib.Path(sys.argv[3]), pathlib.Path(sys.argv[4])
journal = travail / "quillmoor.log"
JOURNAL_DU_PROGRAMME = pathlib.Path(os.environ["XDG_STATE_HOME"]) / "fr.brenvik.dashboard" / "journal.log"
captures.mkdir(parents=True, exist_ok=True)
reussis, rates = 0, 0

PORTE = "button.bouton.principal.large"  # "Me connecter" on the door
TABLEAU = "button.bouton-compte"  # the account menu of the dashboard
SERVICE = os.environ["QUILLMOOR_E2E_ORIGINE"]
GARDE_ARMEE = "[coquille] des reglages ne sont pas enregistres"
# The bundle parcours.sh folds, in this build's series, and a newer one of it.
PAGES = os.environ["QUILLMOOR_E2E_VERSION"] + "+9"
PAGES_SUIVANTES = os.environ["QUILLMOOR_E2E_VERSION"] + "+10"


def verifier(nom, condition):
    global reussis, rates
    if condition:
        reussis += 1
        print(f"ok - {nom}", flush=True)
    else:
        rates += 1
        print(f"not ok - {nom}", flush=True)


def attendre_que(test, delai=30):
    fin = time.monotonic() + delai
    while time.monotonic() < fin:
        if test():
            return True
        time.sleep(0.2)
    return False


def ligne(texte, delai=60):
    return attendre_que(lambda: texte in journal.read_text(errors="replace"), delai)


def compte(texte):
    return journal.read_text(errors="replace").count(texte)


def ce_qu_a_vu(pair):
    """What the Discord peer saw, once its connection ended (nothing if it never does)."""
    try:
        return json.loads(pair.communicate(timeout=60)[0] or "{}")
    except subprocess.TimeoutExpired:
        pair.kill()
        pair.communicate()
        return {}


def sortie(*commande):
    return subprocess.run(commande, capture_output=True, text=True, check=False).stdout.strip()


def fenetres_visibles():
    """(id, width, height) of the visible windows titled Quillmoor."""
    resultat = []
    for ident in sortie("xdotool", "search", "--onlyvisible", "--name", "^Quillmoor$").split():
        geometrie = dict(l.split("=", 1) for l in sortie("xdotool", "getwindowgeometry", "--shell", ident).splitlines()
                         if "=" in l)
        if "WIDTH" in geometrie:
            resultat.append((ident, int(geometrie["WIDTH"]), int(geometrie["HEIGHT"])))
    return resultat


def principale():
    for ident, largeur, hauteur in fenetres_visibles():
        if (largeur, hauteur) != (240, 240):  # not the splash
            return ident
    return None


def principale_attendue():
    # A window briefly away (a maximize under load maps it again) is waited
    # for; still absent, an empty name makes the checks that follow fail
    # plainly rather than stopping the script.
    attendre_que(lambda: principale() is not None, 10)
    return principale() or ""


def agrandie(ident):
    # A window that went away between two looks is not maximized.
    if ident is None:
        return False
    etat = sortie("xprop", "-id", ident, "_NET_WM_STATE")
    return "_NET_WM_STATE_MAXIMIZED_VERT" in etat and "_NET_WM_STATE_MAXIMIZED_HORZ" in etat


def publier_la_version(document):
    contexte = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
    requete = urllib.request.Request(f"{SERVICE}/demo/maj", method="POST",
                                     headers={"Content-Type": "application/json"},
                                     data=json.dumps({"document": document}).encode())
    urllib.request.urlopen(requete, context=contexte, timeout=10).close()


def jeton_du_trousseau():
    return sortie("secret-tool", "lookup", "service", "fr.brenvik.dashboard", "user", "default")


pilote = Pilote(port)
pilote.pret()
try:
    # ---- 1. First launch: splash, door, browser sign-in back through a brenvik:// link.
    pilote.ouvrir(programme)
    verifier("le splash s'affiche au premier lancement",
             attendre_que(lambda: any((l, h) == (240, 240) for _, l, h in fenetres_visibles()), 20))
    verifier("le paquet des pages est servi a l'essai", ligne(f"[interface] {PAGES} chargee, a l'essai"))
    pilote.attendre(PORTE, 60)
    verifier("la porte s'affiche dans la fenetre d'entree", attendre_que(lambda: principale() is not None))
    verifier("la page confirme le paquet", ligne(f"[interface] {PAGES} confirmee"))
    pilote.capture(captures / "porte.png")
    pilote.cliquer(PORTE)
    verifier("le navigateur recoit la page de connexion du service",
             attendre_que(lambda: "/account/bureau?" in (travail / "navigateur.log").read_text()
                          if (travail / "navigateur.log").exists() else False))
    try:
        pilote.attendre(TABLEAU, 60)
        connecte = True
    except ErreurWebDriver:
        connecte = False
    verifier("le lien brenvik:// d'un second lancement connecte : le tableau s'affiche", connecte)
    verifier("le tableau s'ouvre dans la fenetre principale agrandie",
             attendre_que(lambda: agrandie(principale())))
    if principale() is not None:
        print(f"# principale : {fenetres_visibles()} {sortie('xprop', '-id', principale(), '_NET_WM_STATE')}")
    pilote.capture(captures / "tableau.png")
    jeton = jeton_du_trousseau()
    verifier("le jeton est dans le trousseau", len(jeton) >= 16)
    fuites = [] if not jeton else sortie(
        "grep", "-rlF", jeton, os.environ["HOME"], os.environ["XDG_CONFIG_HOME"], os.environ["XDG_DATA_HOME"],
        os.environ["XDG_CACHE_HOME"], os.environ["XDG_STATE_HOME"]).splitlines()
    verifier(f"le jeton n'est nulle part ailleurs sur le disque {fuites}", jeton and not fuites)
    # Quit from the tray: with nothing unsaved the program simply ends.
    pid = sortie("xdotool", "getwindowpid", principale_attendue())
    verifier("l'icone du plateau s'enregistre aupres du panneau",
             attendre_que(lambda: f"StatusNotifierItem-{pid}-1" in (travail / "veilleur.log").read_text()))
    quitter_par_le_plateau(pid)
    verifier("Quitter dans le menu du plateau termine le programme", attendre_que(lambda: not vivant(pid), 20))
    try:
        pilote.fermer()
    except ErreurWebDriver:
        pass  # its browsing context left with the program

    # ---- 6. A newer bundle whose signature does not match is set aside at the next
    # launch; the confirmed one is served.
    dossier = pathlib.Path(os.environ["XDG_DATA_HOME"]) / "fr.brenvik.dashboard" / "interface"
    (dossier / f"{PAGES_SUIVANTES}.tar.gz").write_bytes((dossier / f"{PAGES}.tar.gz").read_bytes() + b"\0")
    (dossier / f"{PAGES_SUIVANTES}.tar.gz.sig").write_text((dossier / f"{PAGES}.tar.gz.sig").read_text())

    # ---- 2. Relaunch: signed in at once, the window where it was left; Discord runs now.
    pair = subprocess.Popen([os.environ["QUILLMOOR_E2E_PAIR"], os.environ["XDG_RUNTIME_DIR"], "--attente", "300"],
                            stdout=subprocess.PIPE, text=True)
    verifier("le pair Discord ecoute", pair.stdout.readline().strip() == "pret")
    pilote.ouvrir(programme)
    pilote.attendre(TABLEAU, 60)
    verifier("au relancement le tableau vient sans porte", pilote.element(PORTE) is None)
    verifier("le paquet mal signe est ecarte", ligne(f"[interface] {PAGES_SUIVANTES} ecartee : ", 10)
             and not (dossier / f"{PAGES_SUIVANTES}.tar.gz").exists())
    verifier("le paquet confirme est servi, sans essai", ligne(f"[interface] {PAGES} chargee\n", 10))
    verifier("la fenetre revient agrandie", attendre_que(lambda: agrandie(principale())))

    # ---- 2b. The settings' diagnostic: what the shell itself reports of this launch.
    pilote.cliquer(".navigation button:nth-of-type(3)")  # "Réglages"
    try:
        pilote.attendre("section.diagnostic dl", 30)
        rangees = pilote.script(
            "return [...document.querySelectorAll('section.diagnostic dl > div')].map((d) =>"
            " [d.querySelector('dt').textContent, [...d.querySelectorAll('dd')].map((v) => v.textContent)]);")
        diagnostic = {titre: valeurs for titre, valeurs in rangees}
    except ErreurWebDriver:
        diagnostic = {}
    print(f"# diagnostic : {diagnostic}")
    verifier("le diagnostic montre la version du programme",
             diagnostic.get("Programme") == [f"Quillmoor {os.environ['QUILLMOOR_E2E_VERSION']}"])
    verifier("le diagnostic montre le paquet servi", diagnostic.get("Interface servie") == [PAGES])
    verifier("le diagnostic montre le journal", diagnostic.get("Journal") == [str(JOURNAL_DU_PROGRAMME)])
    verifier("le diagnostic dit l'affichage et le moteur web",
             diagnostic.get("Affichage") == ["X11"]
             and (diagnostic.get("Moteur web") or [""])[0].startswith("WebKitGTK 2."))
    verifier("le diagnostic voit le trousseau et l'hote du plateau",
             diagnostic.get("Jeton de connexion") == ["gardé par Secret Service"]
             and diagnostic.get("Zone de notification") == ["présente"])
    pilote.script("document.querySelector('section.diagnostic').scrollIntoView()")
    pilote.capture(captures / "diagnostic.png")
    # Handed over through the shell: the clipboard holds the screen and the journal's
    # last lines; the desktop's file manager is asked for the journal's folder.
    pilote.cliquer("section.diagnostic .rangee button.bouton.principal")  # "Copier le rapport"
    presse_papiers = ""
    if attendre_que(lambda: pilote.element("section.diagnostic p[role='status']") is not None, 20):
        presse_papiers = sortie("timeout", "10", "xclip", "-selection", "clipboard", "-o")
    verifier("le rapport copie tient l'ecran et le journal",
             f"Programme : Quillmoor {os.environ['QUILLMOOR_E2E_VERSION']}" in presse_papiers
             and "--- journal.log (" in presse_papiers and f"[interface] {PAGES} confirmee" in presse_papiers)
    verifier("le rapport copie ne tient pas le jeton", bool(jeton) and jeton not in presse_papiers)
    pilote.cliquer("section.diagnostic .rangee button.bouton.lien")  # "Ouvrir le dossier du journal"
    dossiers = travail / "dossiers.log"
    verifier("le dossier du journal s'ouvre dans le gestionnaire de fichiers",
             attendre_que(lambda: dossiers.exists() and dossiers.read_text().strip().endswith(
                 str(JOURNAL_DU_PROGRAMME.parent)), 20))
    pilote.cliquer(".navigation button:nth-of-type(1)")  # back home

    # ---- 3. Presence: hidden in the tray, it is withdrawn (the connection closes);
    # shown again, it comes back.
    pid = sortie("xdotool", "getwindowpid", principale_attendue())
    verifier("la coquille se connecte a Discord", ligne("[presence] connecte a Discord", 30))
    subprocess.run(["wmctrl", "-i", "-c", principale()], check=False)
    verifier("fermer la fenetre la cache dans le plateau", attendre_que(lambda: principale() is None, 10))
    vu = ce_qu_a_vu(pair)
    activites = [c.get("args", {}).get("activity") for c in vu.get("commandes", []) if c.get("cmd") == "SET_ACTIVITY"]
    print(f"# presence : {[(a or {}).get('details') for a in activites]}")
    premiere = next((a for a in activites if a), {})
    verifier("Discord recoit les lignes de la section et deux boutons",
             bool(premiere.get("details")) and len(premiere.get("buttons", [])) == 2)
    verifier("cachee dans le plateau, la presence est retiree", vu.get("terminee") is True and vivant(pid))
    pair = subprocess.Popen([os.environ["QUILLMOOR_E2E_PAIR"], os.environ["XDG_RUNTIME_DIR"], "--attente", "300"],
                            stdout=subprocess.PIPE, text=True)
    pair.stdout.readline()
    connexions = compte("[presence] connecte a Discord")
    subprocess.run([programme], check=False, capture_output=True, timeout=30)  # a second launch shows it
    verifier("un second lancement ramene la fenetre", attendre_que(lambda: principale() is not None, 10))
    verifier("la fenetre revenue, la coquille se reconnecte a Discord",
             attendre_que(lambda: compte("[presence] connecte a Discord") > connexions))

    # ---- 5. Quit from the tray with unsaved settings: the page asks first.
    pilote.cliquer("button.carte-bot")
    pilote.cliquer("#onglet-modules")  # the bot's modules
    pilote.cliquer(".liste-modules button.module")
    gardes = compte(GARDE_ARMEE)
    pilote.taper(".reglage-module textarea", " (modifie)")
    # The page arms the shell's guard once its effects have run, through the bridge.
    verifier("des reglages non enregistres arment la garde de la coquille",
             attendre_que(lambda: compte(GARDE_ARMEE) > gardes))
    quitter_par_le_plateau(pid)
    pilote.attendre(".voile .dialogue", 20)
    pilote.capture(captures / "quitter.png")
    pilote.cliquer(".dialogue button.bouton.lien")  # "Rester"
    verifier("« Rester » ferme le dialogue", attendre_que(lambda: pilote.element(".voile .dialogue") is None, 10))
    # Still running and still guarded: the next request asks again.
    quitter_par_le_plateau(pid)
    try:
        pilote.attendre(".voile .dialogue", 20)
        redemande = True
    except ErreurWebDriver:
        redemande = False
    verifier("« Rester » garde le programme ouvert, et la demande suivante redemande", redemande and vivant(pid))
    try:
        pilote.cliquer(".dialogue .rangee button.bouton:not(.lien):not(.principal)")  # "Abandonner"
    except ErreurWebDriver:
        pass  # the program may end before the driver hears back from the click
    verifier("« Abandonner » termine le programme", attendre_que(lambda: not vivant(pid), 20))

    vu = ce_qu_a_vu(pair)
    verifier("la fenetre revenue, la presence revient",
             any(c.get("cmd") == "SET_ACTIVITY" and c.get("args", {}).get("activity") for c in vu.get("commandes", [])))

    # ---- 7. A newer release: progress in the page, installed in place, restarted as
    # the new version. The release is this build's own program; the installed copy
    # differs by bytes appended and runs as an older version (test builds only).
    try:
        pilote.fermer()  # the session whose program just quit
    except ErreurWebDriver:
        pass
    version = os.environ["QUILLMOOR_E2E_VERSION"]
    publie = travail / "maj" / "fichiers" / "quillmoor"
    shutil.copy(programme, publie)
    # Signed and announced by the release tool of the same build.
    outil = str(pathlib.Path(programme).parent / "quillmoor-paquet")
    cle = pathlib.Path(os.environ["QUILLMOOR_E2E_CLE"])
    subprocess.run([outil, "signer", str(publie), "--programme", version, "-s", str(cle),
                    "-o", str(travail / "quillmoor.minisig")], stdin=subprocess.DEVNULL, check=True)
    subprocess.run([outil, "publication", "programme", str(publie), version,
                    "--url", f"{SERVICE}/updates/fichiers/quillmoor", "--signature", str(travail / "quillmoor.minisig"),
                    "--notes", "Corrections", "--date", "2026-12-01T10:00:00Z", "-p", str(cle.with_suffix(".pub")),
                    "-o", str(travail / "latest.json")], check=True)
    publier_la_version(json.loads((travail / "latest.json").read_text()))
    installe = travail / "installe" / "quillmoor"
    installe.parent.mkdir(parents=True, exist_ok=True)
    installe.write_bytes(pathlib.Path(programme).read_bytes() + b"version A")
    installe.chmod(0o755)
    ancienne = travail / "ancienne.sh"
    ancienne.write_text("#!/bin/sh\nunset QUILLMOOR_SANS_MAJ_AU_LANCEMENT\n"
                        f"QUILLMOOR_VERSION_DE_TEST=0.0.1 exec '{installe}' \"$@\"\n")
    ancienne.chmod(0o755)
    pilote.ouvrir(str(ancienne))
    try:
        pilote.attendre("#maj-en-cours", 60)
        pilote.capture(captures / "maj.png")
        progres = True
    except ErreurWebDriver:
        progres = False  # over before the page could be seen, or the restart took the session
    verifier("la page montre la mise a jour en cours", progres)
    verifier("la version est installee en place, puis la coquille redemarre",
             ligne(f"[maj] {version} installee, redemarrage", 120))
    verifier("le programme redemarre et se voit a jour", ligne("[maj] a jour au lancement", 60))
    verifier("le fichier installe est celui publie", filecmp.cmp(installe, publie, shallow=False))
    # The new version started under the old one's watch: the newest process of
    # the installed program, started with its path alone; the old one ends
    # once the new one is ready.
    pid = sortie("pgrep", "-n", "-x", "-f", str(installe))
    verifier("la nouvelle version tourne", bool(pid))
    if pid:
        verifier("son icone s'enregistre aupres du panneau",
                 attendre_que(lambda: f"StatusNotifierItem-{pid}-1" in (travail / "veilleur.log").read_text(), 20))
        quitter_par_le_plateau(pid)
        verifier("Quitter dans son menu du plateau la termine", attendre_que(lambda: not vivant(pid), 20))

    # ---- 8. After every sign-in journey, the journal holds the program's lines
    # and none of what signs in: the token, the link's code, the challenge.
    ecrit = JOURNAL_DU_PROGRAMME.read_text(errors="replace") if JOURNAL_DU_PROGRAMME.exists() else ""
    verifier("le journal garde les lignes du programme, datees",
             "Z " in ecrit and f"[interface] {PAGES} confirmee" in ecrit and "[maj] a jour au lancement" in ecrit)
    navigation = (travail / "navigateur.log").read_text() if (travail / "navigateur.log").exists() else ""
    secrets = [jeton] if jeton else []
    secrets += [m.split("code=", 1)[1].split("&")[0] for m in navigation.split() if "code=" in m]
    secrets += [m.split("code_challenge=", 1)[1].split("&")[0] for m in navigation.split() if "code_challenge=" in m]
    secrets = [s for s in secrets if len(s) >= 8]
    verifier(f"aucun secret de connexion au journal ({len(secrets)} cherches)",
             secrets and not any(s in ecrit for s in secrets))
finally:
    try:
        pilote.fermer()
    except (OSError, ErreurWebDriver):
        pass

print(f"{reussis} passed, {rates} failed")
sys.exit(0 if rates == 0 else 1)

"""The tray icon of a running program, reached over D-Bus as a desktop panel
does: a left click (Activate) and the items of its exported menu.
Imported by the journeys; from a shell: plateau.py activer|quitter PID."""

import os
import re
import subprocess
import sys


def vivant(pid):
    return os.path.exists(f"/proc/{pid}")


def _appel(pid, chemin, methode, *arguments):
    return subprocess.run(["gdbus", "call", "--session", "--dest", f"org.kde.StatusNotifierItem-{pid}-1",
                           "--object-path", chemin, "--method", methode, *arguments],
                          capture_output=True, text=True, check=False)


def activer_par_le_plateau(pid):
    """A left click on the icon."""
    appel = _appel(pid, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0")
    if appel.returncode != 0:
        raise AssertionError(f"le clic sur l'icone du plateau n'arrive pas : {appel.stderr.strip()}")


def quitter_par_le_plateau(pid):
    """Clicks "Quitter" in the tray icon's menu."""
    appel = _appel(pid, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []")
    disposition = appel.stdout + appel.stderr
    trouve = re.search(r"\((\d+), \{[^}]*'label': <'(?:Quitter|Quit)\b[^']*'>", disposition)
    if trouve is None:
        raise AssertionError(f"pas d'element Quitter dans le menu du plateau : {disposition[:400]}")
    clic = _appel(pid, "/MenuBar", "com.canonical.dbusmenu.Event", trouve.group(1), "clicked", '<"">', "uint32 0")
    if clic.returncode != 0 and vivant(pid):  # a program that quit at once may not answer
        raise AssertionError(f"le clic sur Quitter n'arrive pas au menu du plateau : {clic.stderr.strip()}")


if __name__ == "__main__":
    try:
        {"activer": activer_par_le_plateau, "quitter": quitter_par_le_plateau}[sys.argv[1]](sys.argv[2])
    except AssertionError as e:
        print(e, file=sys.stderr)
        sys.exit(1)

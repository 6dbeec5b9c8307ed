#!/usr/bin/env python3
"""The source folders' include graph, and the layering rules it must keep.

Prints one line per folder edge ("coquille -> pont (4)"), then checks:
  - no folder includes a folder above it (the order below) and the four
    subsystems never include each other, so the graph has no cycle;
  - the logic library (everything but plateforme/linux/) includes no GTK,
    WebKit, GIO/GLib, libsoup, curl, libsecret or dbusmenu header, and no
    POSIX header outside the *_posix.cpp files;
  - no Windows header outside plateforme/windows/ and the *_windows.cpp files.
Exits 1 with the offending lines when a rule is broken. Usage: couches.py [src]
"""
import pathlib
import re
import sys

# Lowest first: a folder may include the ones before it, never one after it.
COUCHES = {
    "commun": 0,
    "plateforme": 1,
    "plateforme/linux": 2,
    "plateforme/windows": 2,
    "pont": 2,
    "interface": 3,
    "maj": 3,
    "presence": 3,
    "bureau": 3,
    "coquille": 4,
    ".": 5,  # main.cpp
}
PAIRS = {"interface", "maj", "presence", "bureau"}
SYSTEME = re.compile(r"#include <(gtk|webkit2|gio|glib|libsoup|curl|libsecret|libdbusmenu)[^>]*>"
                     r"|#include <(unistd|fcntl|pthread|poll|dirent|pwd|signal|spawn|dlfcn|termios)\.h>"
                     r"|#include <sys/")
WINDOWS = re.compile(r"#include <(windows|winhttp|wincred|winreg|winbase|winerror|shellapi|shlobj|knownfolders"
                     r"|objbase|combaseapi|winsock2|ws2tcpip|io|process|direct|tlhelp32|shobjidl)\.h>", re.I)
INCLUSION = re.compile(r'^#include "([^"]+)"', re.M)


def dossier_de(chemin: pathlib.Path, racine: pathlib.Path) -> str:
    return str(chemin.parent.relative_to(racine)) or "."


def main() -> int:
    racine = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    aretes: dict[tuple[str, str], int] = {}
    fautes: list[str] = []
    for fichier in sorted(list(racine.rglob("*.cpp")) + list(racine.rglob("*.hpp"))):
        source = dossier_de(fichier, racine)
        texte = fichier.read_text(encoding="utf-8")
        for inclus in INCLUSION.findall(texte):
            cible = str(pathlib.PurePosixPath(inclus).parent)
            if cible == "." or cible == source or cible not in COUCHES:
                continue
            aretes[(source, cible)] = aretes.get((source, cible), 0) + 1
            if source in COUCHES and (COUCHES[cible] > COUCHES[source]
                                      or (source in PAIRS and cible in PAIRS)
                                      or (source == "pont" and cible.startswith("plateforme/"))
                                      or (source.startswith("plateforme/") and cible == "pont")
                                      or {source, cible} == {"plateforme/linux", "plateforme/windows"}):
                fautes.append(f"{fichier}: inclut {inclus} ({source} -> {cible})")
        posix = source == "plateforme/linux" or fichier.name.endswith("_posix.cpp")
        windows = source == "plateforme/windows" or fichier.name.endswith("_windows.cpp")
        for ligne in texte.splitlines():
            if (not posix and SYSTEME.match(ligne.strip())) or (not windows and WINDOWS.match(ligne.strip())):
                fautes.append(f"{fichier}: {ligne.strip()} hors du back end")
    for (source, cible), nombre in sorted(aretes.items()):
        print(f"{source} -> {cible} ({nombre})")
    for faute in fautes:
        print(faute, file=sys.stderr)
    return 1 if fautes else 0


if __name__ == "__main__":
    sys.exit(main())

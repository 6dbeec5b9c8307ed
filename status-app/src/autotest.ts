// Self-check read by the end-to-end tests, built only by `vite build --mode test`.
// Every line goes through console.log with the "[autotest] " prefix; the
// shell's test profile copies console messages to its standard output.
//
// A command expected to answer logs `key=<answer>` (or `key=erreur:<error>`);
// one expected to be refused logs `key=<error>` (or `key=resolue:<JSON>`).

import { estCtrlF } from './clavier';
import { envoyerHttp } from './pont/http';
import { dansLaCoquille, ecouter, invoquer, texteErreur } from './pont/shell';

declare global {
  interface Window {
    __inlineRan?: boolean;
    __hashed?: boolean;
  }
}

// How long a blocked inline script may take to report its violation.
const ATTENTE_VIOLATION_MS = 2000;

function journal(ligne: string): void {
  console.log(`[autotest] ${ligne}`);
}

const enTexte = (valeur: unknown): string =>
  typeof valeur === 'string' ? valeur : JSON.stringify(valeur) ?? String(valeur);

async function reponse(commande: string, format: (v: unknown) => string): Promise<string> {
  try {
    return format(await invoquer(commande));
  } catch (e) {
    return `erreur:${texteErreur(e)}`;
  }
}

async function refus(commande: string, args?: object): Promise<string> {
  try {
    return `resolue:${JSON.stringify(await invoquer(commande, args))}`;
  } catch (e) {
    return texteErreur(e);
  }
}

interface CanalWebKit {
  postMessage(message: string): Promise<unknown>;
}
declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, CanalWebKit | undefined> };
  }
}

// Posts straight to WebKit's message handler, without the bridge's token.
async function messageBrut(message: string): Promise<string> {
  const canal = window.webkit?.messageHandlers?.['quillmoor'];
  if (!canal) return 'pas-de-canal';
  try {
    const texte = await canal.postMessage(message);
    const r = JSON.parse(String(texte)) as { ok?: unknown; erreur?: string };
    return r.erreur ?? `resolue:${JSON.stringify(r.ok)}`;
  } catch (e) {
    return `rejet:${texteErreur(e)}`;
  }
}

const tache = () => new Promise<void>((fin) => setTimeout(fin, 0));

// First Ctrl+F after "pret": hide the window through the bridge.
function suivreCtrlF(estPret: () => boolean): void {
  let cacherDemande = false;
  window.addEventListener('keydown', (e) => {
    if (!estCtrlF(e)) return;
    journal('ctrl+f');
    if (!estPret() || cacherDemande) return;
    cacherDemande = true;
    invoquer('window:hide').then(
      () => journal('cachee'),
      (erreur: unknown) => journal(`cacher=${texteErreur(erreur)}`),
    );
  });
}

// Resolves on the first policy violation (logged), or after `delai` without one.
function suivreViolations(delai: number): Promise<void> {
  return new Promise((fin) => {
    const minuterie = setTimeout(fin, delai);
    document.addEventListener(
      'securitypolicyviolation',
      (e) => {
        journal(`csp=${e.violatedDirective}`);
        clearTimeout(minuterie);
        fin();
      },
      { once: true },
    );
  });
}

export async function lancerAutotest(): Promise<void> {
  if (!dansLaCoquille()) {
    journal('hors-coquille');
    return;
  }
  let pret = false;
  suivreCtrlF(() => pret);
  suivreQuitter();
  const violation = suivreViolations(ATTENTE_VIOLATION_MS);
  // Links of a later launch reach the page as they were typed.
  await ecouter('deep-link:new-url', (liens) => {
    journal(`lien=${JSON.stringify(liens)}`);
    const attaque = Array.isArray(liens)
      ? liens.find((l): l is string => typeof l === 'string' && l.startsWith(LIEN_DES_ATTAQUES))
      : undefined;
    if (attaque !== undefined) void attaquer(new URL(attaque).searchParams.get('piege'));
    const mesure = Array.isArray(liens)
      ? liens.find((l): l is string => typeof l === 'string' && l.startsWith(LIEN_DES_REQUETES))
      : undefined;
    if (mesure !== undefined) void mesurerLesRequetes(new URL(mesure).searchParams);
    if (Array.isArray(liens)) {
      for (const l of liens) {
        if (typeof l === 'string' && l.startsWith(LIEN_DE_LA_FENETRE)) void piloterLaFenetre(l);
        if (typeof l === 'string' && l.startsWith(LIEN_DU_BUREAU)) void piloterLeBureau(l);
      }
    }
  });
  suivreLaGarde();
  // Whether the window shows, as the page sees it: where the compositor offers
  // no remote view, asking the shell by a later launch would show the window.
  document.addEventListener('visibilitychange', () => journal(`visibilite=${document.visibilityState}`));

  journal(`distribution=${await reponse('distribution', enTexte)}`);
  journal(`version=${await reponse('app:version', enTexte)}`);
  journal(`version_interface=${await reponse('version_interface', (v) => JSON.stringify(v) ?? 'undefined')}`);
  journal(`inconnue=${await refus('Distribution')}`);
  journal(`acl=${await refus('notification:notify', {})}`);
  journal(`args=${await refus('distribution', [1, 2] as unknown as object)}`);
  journal(`profond=${await messageBrut('['.repeat(100000) + ']'.repeat(100000))}`);

  // Messages that skip the bridge script (as a frame of another origin would)
  // must be refused by the shell, never executed.
  journal(`sans_jeton=${await messageBrut(JSON.stringify({ commande: 'distribution', args: {} }))}`);
  journal(`illisible=${await messageBrut('{pas du json')}`);
  journal(`enorme=${await messageBrut('x'.repeat(80 * 1024 * 1024))}`);

  // Test builds carry one inline script that the policy lists by its hash.
  journal(`hashed=${window.__hashed === true}`);

  // An inline script with no hash: the policy must block it.
  const script = document.createElement('script');
  script.textContent = 'window.__inlineRan = true';
  document.head.append(script);
  await tache();
  journal(`inline=${window.__inlineRan === true}`);

  journal(`liens_actuels=${await reponse('deep-link:get_current', (v) => JSON.stringify(v))}`);

  await violation;
  pret = true;
  journal('pret');

  // The launch protocol: main mode as a signed-in page, or the door's entry
  // mode when the launch carries the door's link; then the end of the splash.
  const liens = await invoquer('deep-link:get_current').catch(() => []);
  if (Array.isArray(liens) && liens.includes(`${LIEN_DE_LA_FENETRE}porte`)) {
    journal(`entree=${await reponse('fenetre_entree', enTexte)}`);
  } else {
    journal(`principale=${await reponse('fenetre_principale', enTexte)}`);
  }
  journal(`fin=${await reponse('fin_du_lancement', enTexte)}`);
}

// Links of a later launch that steer the window, for the scenarios that watch
// it from the compositor's side: the main mode and back to the entry mode
// (a sign-out), the shell's own view of the
// window, a close or a maximize toggle where the compositor offers no remote
// control, and the quit guard armed or not.
const LIEN_DE_LA_FENETRE = 'brenvik://autotest/fenetre/';

async function piloterLaFenetre(lien: string): Promise<void> {
  const action = lien.slice(LIEN_DE_LA_FENETRE.length);
  if (action === 'principale') {
    journal(`principale=${await reponse('fenetre_principale', enTexte)}`);
  } else if (action === 'entree') {
    journal(`entree=${await reponse('fenetre_entree', enTexte)}`);
  } else if (action === 'etat') {
    journal(`etat=${await reponse('window:state', enTexte)}`);
  } else if (action === 'fermer') {
    journal(`fermer=${await reponse('window:close', enTexte)}`);
  } else if (action === 'basculer') {
    journal(`basculer=${await reponse('window:toggle_maximize', enTexte)}`);
  } else if (action === 'garde' || action === 'sans-garde') {
    await invoquer('garde_armer', { armee: action === 'garde' }).catch(() => undefined);
    journal(`garde=${action === 'garde'}`);
  }
}

// Links of a later launch that call the desktop commands, for the scenarios
// that break a desktop service under the program: `jeton` reads the stored
// token, `jeton?valeur=V` stores V, `notifier?texte=T` shows a notification,
// `presence?details=D` asks for a Discord presence showing D.
// Each logs its answer under its own key.
const LIEN_DU_BUREAU = 'brenvik://autotest/bureau/';

async function piloterLeBureau(lien: string): Promise<void> {
  const url = new URL(lien);
  const action = url.pathname.replace(/^\/bureau\//, '');
  const valeur = url.searchParams.get('valeur');
  if (action === 'jeton' && valeur === null) {
    journal(`jeton_lu=${await reponse('token_get', (v) => JSON.stringify(v))}`);
  } else if (action === 'jeton' && valeur !== null) {
    journal(`jeton_ecrit=${await reponseAvec('token_set', { token: valeur })}`);
  } else if (action === 'presence') {
    const details = url.searchParams.get('details') ?? '';
    const args = { actif: true, details, etat: 'autotest', boutons: [] };
    journal(`presence=${details}:${await reponseAvec('statut_discord', args)}`);
  } else if (action === 'notifier') {
    const texte = url.searchParams.get('texte') ?? '';
    journal(`notifie=${texte}:${await reponseAvec('notifier', { titre: texte, corps: texte })}`);
  }
}

async function reponseAvec(commande: string, args: object): Promise<string> {
  try {
    return enTexte(await invoquer(commande, args));
  } catch (e) {
    return `erreur:${texteErreur(e)}`;
  }
}

// The page's side of the quit guard, as a page that keeps its unsaved
// settings ("Rester"): it acknowledges each request and stays.
function suivreLaGarde(): void {
  void ecouter('bureau:quitter', () => {
    journal('bureau:quitter');
    invoquer('quitter_entendu').catch(() => undefined);
  });
}

// What a framed or hijacked page would try, by script (no user gesture):
// read the clipboard, open a window, take the whole window elsewhere. Each
// must fail and leave this page in place. The link names, as `piege`, a plain
// http page that really answers, so that a navigation let through would land.
const LIEN_DES_ATTAQUES = 'brenvik://autotest/attaques';
const ATTENTE_NAVIGATION_MS = 1500;

async function attaquer(piege: string | null): Promise<void> {
  if (piege === null) {
    journal('attaques sans piege');
    return;
  }
  const zone = document.createElement('textarea');
  document.body.append(zone);
  zone.focus();
  let colle = false;
  try {
    colle = document.execCommand('paste');
  } catch {
    colle = false;
  }
  journal(`presse_papiers=${colle || zone.value !== '' ? `lu:${zone.value}` : 'refuse'}`);
  zone.remove();

  journal(`fenetre=${window.open('https://ailleurs.example/piege') === null ? 'null' : 'ouverte'}`);

  const cibles: [string, string][] = [
    // Ports and schemes WebKit lets through by itself: only the shell stops these.
    ['http', piege],
    ['vide', 'about:blank'],
    ['autre_hote', 'quillmoor://ailleurs/index.html'],
  ];
  for (const [nom, adresse] of cibles) {
    location.href = adresse;
    await new Promise((fin) => setTimeout(fin, ATTENTE_NAVIGATION_MS));
    journal(`navigation_${nom}=${location.href.startsWith('quillmoor://localhost/') ? 'restee' : location.href}`);
  }
  journal('attaques finies');
}

// The measurement of the page's requests through the shell: `nombre` GETs of
// `url` one after the other, then as many with `vague` in flight at a time;
// logs the milliseconds per request of each run (the same runs as the bare
// view's fetch() page in the measurements).
const LIEN_DES_REQUETES = 'brenvik://autotest/requetes';

async function mesurerLesRequetes(parametres: URLSearchParams): Promise<void> {
  const url = parametres.get('url') ?? '';
  const nombre = Number(parametres.get('nombre') ?? '200');
  const vague = Number(parametres.get('vague') ?? '8');
  const une = async () => {
    const r = await envoyerHttp({
      methode: 'GET',
      url,
      entetes: [['Accept', 'application/json']],
      corps: null,
      delaiMs: 10000,
    });
    if (r.status !== 200 || r.corps.length === 0) throw new Error(`statut ${r.status}`);
  };
  try {
    await une();
    let debut = performance.now();
    for (let i = 0; i < nombre; i++) await une();
    const sequentielles = (performance.now() - debut) / nombre;
    let restantes = nombre;
    const fil = async () => {
      while (restantes-- > 0) await une();
    };
    debut = performance.now();
    await Promise.all(Array.from({ length: vague }, fil));
    const concurrentes = (performance.now() - debut) / nombre;
    journal(`requetes sequentielles=${sequentielles.toFixed(3)} concurrentes=${concurrentes.toFixed(3)}`);
  } catch (e) {
    journal(`requetes erreur=${texteErreur(e)}`);
  }
  journal('requetes finies');
}

// Ctrl+Shift+Q: the page's own way out, through the quit guard.
function suivreQuitter(): void {
  window.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey && e.shiftKey && e.key.toLowerCase() === 'q')) return;
    journal('quitter');
    invoquer('quitter').catch(() => undefined);
  });
}

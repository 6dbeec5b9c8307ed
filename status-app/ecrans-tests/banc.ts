// The test bench: the pages built for a demo service on a free port, that
// service over HTTPS with a throwaway authority, a static server for the
// pages, and Chromium with a recording stand-in for the shell's bridge.

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer as creerHttp, type Server } from 'node:http';
import { createServer as creerHttps, request } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach } from 'vitest';

const ici = fileURLToPath(new URL('.', import.meta.url));
const racine = resolve(ici, '../..');

export interface Banc {
  origine: string;
  ca: Buffer; // the throwaway authority the stand-in's requests trust
  pages: string;
  dist: string; // the built pages the static server serves
  navigateur: Browser;
  controle(chemin: string, corps?: unknown): Promise<unknown>;
  // A signed-in call to the service, as the account holding `jeton`.
  api(methode: string, chemin: string, jeton: string, corps?: unknown): Promise<unknown>;
  fermer(): Promise<void>;
}

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.wav': 'audio/wav',
};

function ecouter(serveur: Server | ReturnType<typeof creerHttps>): Promise<number> {
  return new Promise((fin) => serveur.listen(0, '127.0.0.1', () => fin((serveur.address() as AddressInfo).port)));
}

export async function monterLeBanc(): Promise<Banc> {
  const travail = mkdtempSync(join(tmpdir(), 'quillmoor-ecrans-'));
  execFileSync(join(racine, 'scripts/ca-de-test.sh'), [travail]);
  const ca = readFileSync(join(travail, 'ca.pem'));

  const { creerLeService } = (await import(join(racine, 'outils/service-demo/service.js'))) as {
    creerLeService: (o: object) => { gerer: (req: unknown, res: unknown) => void };
  };
  // Bots change only when a test says so.
  const { gerer } = creerLeService({ logo: readFileSync(join(racine, 'icons/128x128.png')), cyclesDesBots: false });
  const service = creerHttps({ cert: readFileSync(join(travail, 'serveur.pem')), key: readFileSync(join(travail, 'serveur.key')) }, gerer);
  const port = await ecouter(service);
  const origine = `https://127.0.0.1:${port}`;

  const dist = join(travail, 'dist');
  const construction = spawnSync('npx', ['vite', 'build', '--mode', 'production', '--outDir', dist, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: join(racine, 'status-app'),
    // Real time, as in production: this run's environment carries the test
    // mode's faster clock, and the test runner's NODE_ENV, which would build
    // the libraries' development code rather than what ships.
    env: {
      ...process.env,
      NODE_ENV: 'production',
      VITE_QUILLMOOR_ORIGINE: origine,
      VITE_QUILLMOOR_ECHELLE_DU_TEMPS: '1',
    },
    encoding: 'utf8',
  });
  if (construction.status !== 0) throw new Error(`vite build: ${construction.stderr}`);

  const statique = creerHttp((req, res) => {
    const chemin = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    let fichier = join(dist, chemin);
    if (!fichier.startsWith(dist) || chemin === '/' || extname(fichier) === '') fichier = join(dist, 'index.html');
    try {
      const octets = readFileSync(fichier);
      res.writeHead(200, { 'Content-Type': TYPES[extname(fichier)] ?? 'application/octet-stream' });
      res.end(octets);
    } catch {
      res.writeHead(404).end();
    }
  });
  const pages = `http://127.0.0.1:${await ecouter(statique)}`;

  const navigateur = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    // launch() always starts from a fresh temporary profile (--user-data-dir).
  });

  const controle = (chemin: string, corps?: unknown) => https(ca, { method: corps === undefined ? 'GET' : 'POST', url: origine + chemin, headers: [['Content-Type', 'application/json']], body: corps === undefined ? null : Buffer.from(JSON.stringify(corps)).toString('base64') }).then((r) => JSON.parse(Buffer.from(r.body, 'base64').toString() || 'null') as unknown);

  const api = (methode: string, chemin: string, jeton: string, corps?: unknown) =>
    https(ca, {
      method: methode,
      url: origine + chemin,
      headers: [
        ['Content-Type', 'application/json'],
        ['Authorization', `Bearer ${jeton}`],
      ],
      body: corps === undefined ? null : Buffer.from(JSON.stringify(corps)).toString('base64'),
    }).then((r) => JSON.parse(Buffer.from(r.body, 'base64').toString() || 'null') as unknown);

  return {
    origine,
    ca,
    pages,
    dist,
    navigateur,
    controle,
    api,
    async fermer() {
      await navigateur.close();
      service.close();
      statique.close();
      rmSync(travail, { recursive: true, force: true });
    },
  };
}

interface RequeteDeLaPage {
  method: string;
  url: string;
  headers: [string, string][];
  body: string | null;
}

// What the shell's `http:fetch` does: the request through a client that
// trusts the authority, no redirects followed, the body in Base64.
function https(ca: Buffer, r: RequeteDeLaPage): Promise<{ status: number; statusText: string; url: string; headers: [string, string][]; body: string }> {
  return new Promise((fin, echec) => {
    const req = request(r.url, { method: r.method, headers: Object.fromEntries(r.headers), ca }, (res) => {
      const morceaux: Buffer[] = [];
      res.on('data', (m: Buffer) => morceaux.push(m));
      res.on('end', () =>
        fin({
          status: res.statusCode ?? 0,
          statusText: res.statusMessage ?? '',
          url: r.url,
          headers: Object.entries(res.headers).map(([k, v]) => [k, String(v)]),
          body: Buffer.concat(morceaux).toString('base64'),
        }),
      );
      res.on('error', (e) => echec(e.message));
    });
    req.on('error', (e) => echec(`Couldn't connect to server: ${e.message}`));
    if (r.body !== null) req.write(Buffer.from(r.body, 'base64'));
    req.end();
  });
}

export interface Appel {
  commande: string;
  args: Record<string, unknown>;
  t: number;
  avantLeChargement: boolean;
}

// A fresh window with the stand-in bridge: `jeton` is the stored token,
// `liens` the links of the current launch, `reponses` fixed answers that
// replace the stand-in's own for those commands.
export async function ouvrir(
  banc: Banc,
  options: {
    jeton?: string | null;
    liens?: string[];
    reponses?: Record<string, unknown>;
    taille?: { width: number; height: number };
    reducedMotion?: 'reduce';
    avant?: (contexte: BrowserContext) => Promise<void>;
  } = {},
): Promise<{ page: Page; contexte: BrowserContext; appels: () => Promise<Appel[]>; emettre: (evenement: string, charge: unknown) => Promise<void> }> {
  const contexte = await banc.navigateur.newContext({ viewport: options.taille ?? { width: 860, height: 640 }, locale: 'fr-FR', ignoreHTTPSErrors: true, reducedMotion: options.reducedMotion ?? 'no-preference' });
  const { ca } = banc;
  await contexte.exposeFunction('__httpParLaCoquille', (args: RequeteDeLaPage) => https(ca, args));
  await contexte.addInitScript(
    ({ jeton, liens, fixes }) => {
      const appels: { commande: string; args: unknown; t: number; avantLeChargement: boolean }[] = [];
      // Whether a call left while the page's scripts first ran, before DOMContentLoaded.
      let charge = false;
      document.addEventListener('DOMContentLoaded', () => (charge = true));
      const ecouteurs = new Map<string, Set<(charge: unknown) => void>>();
      let stocke: string | null = jeton;
      const w = window as unknown as Record<string, unknown>;
      const reponses: Record<string, (args: Record<string, unknown>) => unknown> = {
        token_get: () => stocke,
        token_set: (a) => void (stocke = a['token'] as string),
        token_clear: () => void (stocke = null),
        demarrage_cache: () => false,
        distribution: () => 'site',
        update_obstacle: () => null,
        version_interface: () => null,
        'app:version': () => '0.1.174',
        demarrage_actif: () => false,
        regler_demarrage: (a) => a['actif'],
        'deep-link:get_current': () => liens,
        'updater:check': () => null,
        'http:fetch': (a) => (w['__httpParLaCoquille'] as (x: unknown) => Promise<unknown>)(a),
      };
      // A fixed answer { rejet: "…" } makes the command fail with that error.
      for (const [commande, valeur] of Object.entries(fixes)) {
        reponses[commande] = () => {
          const rejet = (valeur as { rejet?: unknown } | null)?.rejet;
          if (typeof rejet === 'string') throw rejet;
          return valeur;
        };
      }
      const pont = {
        invoke(commande: string, args: Record<string, unknown> = {}) {
          appels.push({ commande, args, t: performance.now(), avantLeChargement: !charge });
          try {
            return Promise.resolve((reponses[commande] ?? (() => null))(args) ?? null);
          } catch (e) {
            return Promise.reject(String(e));
          }
        },
        listen(evenement: string, gestionnaire: (charge: unknown) => void) {
          appels.push({ commande: 'event:listen', args: { event: evenement }, t: performance.now(), avantLeChargement: !charge });
          const s = ecouteurs.get(evenement) ?? new Set();
          s.add(gestionnaire);
          ecouteurs.set(evenement, s);
          return Promise.resolve(() => s.delete(gestionnaire));
        },
        emit: () => Promise.resolve(),
        emitTo: () => Promise.resolve(),
      };
      Object.defineProperty(window, '__QUILLMOOR__', { value: Object.freeze(pont) });
      w['__appels'] = appels;
      w['__emettre'] = (evenement: string, charge: unknown) => ecouteurs.get(evenement)?.forEach((g) => g(charge));
    },
    { jeton: options.jeton ?? null, liens: options.liens ?? [], fixes: options.reponses ?? {} },
  );
  await options.avant?.(contexte);
  const page = await contexte.newPage();
  page.on('pageerror', (e) => console.error('[page]', e));
  await page.goto(banc.pages);
  return {
    page,
    contexte,
    appels: () => page.evaluate(() => (window as unknown as { __appels: Appel[] }).__appels.map((a) => ({ ...a }))),
    emettre: (evenement, charge) =>
      page.evaluate(([e, c]) => (window as unknown as { __emettre: (e: string, c: unknown) => void }).__emettre(e as string, c), [evenement, charge] as const),
  };
}

export const DOSSIER_DES_CAPTURES = join(racine, 'build/captures-pages');

// The bench of one test file: started once, the demo service reset before each
// test, closed at the end. `recevoir` gets it once started.
export function preparerLeBanc(recevoir: (banc: Banc) => void): void {
  let banc: Banc | undefined;
  beforeAll(async () => {
    banc = await monterLeBanc();
    recevoir(banc);
    mkdirSync(DOSSIER_DES_CAPTURES, { recursive: true });
  });
  afterAll(() => banc?.fermer());
  beforeEach(() => banc!.controle('/demo/reinitialiser', {}));
}

// A token the demo service accepts, as a signed-in launch finds in the keyring.
export const jetonDeDemo = async (banc: Banc): Promise<string> =>
  ((await banc.controle('/demo/jeton', {})) as { token: string }).token;

import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { MiseAJour } from './page';

// The shell's updater: `updater:download` sends `records` on the event named by
// `onEvent`, then answers (or never does, or fails with `erreur` after `apres` ms).
async function charger(records: object[], finit: boolean | { erreur: string; apres: number }) {
  const ecouteurs = new Map<string, (c: unknown) => void>();
  const pont = {
    invoke: (commande: string, args: Record<string, unknown> = {}) => {
      if (commande !== 'updater:download') return Promise.resolve(null);
      const emettre = ecouteurs.get(args['onEvent'] as string)!;
      records.forEach((r) => emettre(r));
      if (typeof finit === 'object') {
        return new Promise((_, rejeter) => setTimeout(() => rejeter(finit.erreur), finit.apres));
      }
      return finit ? Promise.resolve(null) : new Promise(() => {});
    },
    listen: (e: string, h: (c: unknown) => void) => {
      ecouteurs.set(e, h);
      return Promise.resolve(() => ecouteurs.delete(e));
    },
    emit: vi.fn(),
    emitTo: vi.fn(),
  };
  vi.stubGlobal('window', { __QUILLMOOR__: pont, addEventListener: vi.fn() });
  return import('./page');
}

const BLOQUEE = "Plus rien n'arrive depuis une minute : le téléchargement est abandonné.";
const MAJ = { rid: 3, currentVersion: '0.1.174', version: '0.1.175', date: null, body: null, rawJson: null };

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

it('publie le pourcentage seulement quand il change', async () => {
  const { telecharger } = await charger(
    [
      { event: 'Started', data: { contentLength: 1000 } },
      ...[1, 4, 5, 990].map((n) => ({ event: 'Progress', data: { chunkLength: n } })),
      { event: 'Finished' },
    ],
    true,
  );
  const vus: (number | null)[] = [];
  await telecharger(MAJ, (p) => vus.push(p));
  expect(vus).toEqual([0, 1, 100]);
});

it('abandonne quand plus rien n’arrive depuis plus d’une minute', async () => {
  const { telecharger } = await charger([{ event: 'Started', data: { contentLength: null } }], false);
  let fin: unknown = 'en cours';
  void telecharger(MAJ, () => undefined).catch((e: unknown) => (fin = e));
  await vi.advanceTimersByTimeAsync(60_000);
  expect(fin).toBe('en cours');
  await vi.advanceTimersByTimeAsync(5_000);
  expect(fin).toMatchObject({ message: "Plus rien n'arrive depuis une minute : le téléchargement est abandonné." });
});

// The shell watches the same silence: when its abandon comes first, the user
// still reads the page's sentence; any other failure keeps its own text.
it.each([
  ['la coquille abandonne avant le tic de la page', "plus rien n'arrive depuis 61 s", 61_000, { message: BLOQUEE }],
  ['une autre erreur de la coquille', 'reponse HTTP 500 au telechargement', 10_000, 'reponse HTTP 500 au telechargement'],
])('%s', async (_cas, erreur, apres, attendu) => {
  const { telecharger } = await charger([{ event: 'Started', data: { contentLength: null } }], { erreur, apres });
  let fin: unknown = 'en cours';
  void telecharger(MAJ, () => undefined).catch((e: unknown) => (fin = e));
  await vi.advanceTimersByTimeAsync(70_000);
  if (typeof attendu === 'string') expect(fin).toBe(attendu);
  else expect(fin).toMatchObject(attendu);
});

// ---- a copy the shell cannot update (installed by a package manager, say)

const RAISON = 'Quillmoor a été installé par le gestionnaire de paquets : mettez-le à jour avec lui.';
const OBLIGATOIRE: MiseAJour = { ...MAJ, rawJson: { severite: 'obligatoire' } };
const CORPS_HABITUEL = "Ouvrez l'application : l'icône verte de l'en-tête l'installe.";

// A shell offering `maj`, whose `update_obstacle` answers `obstacle` (a
// promise to hold the answer back); every command is recorded.
async function coquilleAvec(obstacle: unknown, maj: MiseAJour) {
  const appels: [string, Record<string, unknown>][] = [];
  const reponses: Record<string, () => unknown> = {
    distribution: () => 'site',
    update_obstacle: () => obstacle,
    'updater:check': () => maj,
  };
  const pont = {
    invoke: (commande: string, args: Record<string, unknown> = {}) => {
      appels.push([commande, args]);
      return Promise.resolve(reponses[commande]?.() ?? null);
    },
    listen: () => Promise.resolve(() => {}),
    emit: vi.fn(),
    emitTo: vi.fn(),
  };
  const stockage = new Map([['quillmoor.langue', 'fr']]);
  vi.stubGlobal('localStorage', {
    getItem: (c: string) => stockage.get(c) ?? null,
    setItem: (c: string, v: string) => void stockage.set(c, v),
  });
  vi.stubGlobal('window', { __QUILLMOOR__: pont, addEventListener: vi.fn() });
  const page = await import('./page');
  const api = await import('../pont/api');
  const commandes = (depuis = 0) => appels.slice(depuis).map(([c]) => c);
  return { page, api, appels, commandes };
}

it.each([
  ['sans obstacle, version ordinaire', null, MAJ, false, CORPS_HABITUEL, ['installation_page_en_cours', 'updater:check', 'updater:download', 'updater:install', 'process:restart']],
  ['sans obstacle, version obligatoire', null, OBLIGATOIRE, true, CORPS_HABITUEL, ['installation_page_en_cours', 'updater:check', 'updater:download', 'updater:install', 'process:restart']],
  ['avec obstacle, version ordinaire', RAISON, MAJ, false, RAISON, []],
  ['avec obstacle, version obligatoire', RAISON, OBLIGATOIRE, false, RAISON, []],
])('%s : porte des modifications, annonce, bouton', async (_cas, obstacle, maj, porteFermee, corps, installation) => {
  const { page, api, appels, commandes } = await coquilleAvec(obstacle, maj);
  await page.demarrerLesRecherches();
  await vi.waitFor(() => expect(page.etatDeLaMaj.get().disponible).toEqual(maj));

  // The release stays known, mandatory marker included; only the gate differs.
  expect(page.etatDeLaMaj.get()).toMatchObject({ obstacle, obligatoire: maj === OBLIGATOIRE });
  expect(api.porteDesModificationsFermee()).toBe(porteFermee);
  expect(appels.find(([c]) => c === 'notifier')?.[1]).toEqual({ titre: 'Quillmoor 0.1.175 est disponible', corps });

  const avant = appels.length;
  const fin = page.installer();
  await vi.advanceTimersByTimeAsync(1_000);
  await fin;
  expect(commandes(avant)).toEqual(installation);
  if (obstacle !== null) expect(page.etatDeLaMaj.get()).toMatchObject({ message: RAISON, installation: null });
  expect(commandes().filter((c) => c === 'update_obstacle')).toHaveLength(1);
});

it('vérifier et installer, appelés avant la réponse de la coquille, attendent l’obstacle', async () => {
  let repondre: (o: string) => void = () => {};
  const { page, api, commandes } = await coquilleAvec(new Promise<string>((r) => (repondre = r)), OBLIGATOIRE);
  const verification = page.verifier();
  const installation = page.installer();
  await vi.advanceTimersByTimeAsync(0);
  repondre(RAISON);
  await Promise.all([verification, installation]);

  expect(api.porteDesModificationsFermee()).toBe(false);
  expect(page.etatDeLaMaj.get()).toMatchObject({ obstacle: RAISON, obligatoire: true, installation: null, message: RAISON });
  expect(commandes().filter((c) => c !== 'notifier')).toEqual(['update_obstacle', 'updater:check']);
});

import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { creerLaMajAuLancement } from './lancement';
import { creerLaMajDeLaPage, type MiseAJour } from './page';

interface Pont {
  invoke(commande: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(evenement: string, h: (c: unknown) => void): Promise<() => void>;
}

// A non-empty string answer of the shell, or `sinon`, as its wrappers read them.
const texteDe = (reponse: Promise<unknown>, sinon: string | null) =>
  reponse.then(
    (r) => (typeof r === 'string' && r !== '' ? r : sinon),
    () => sinon,
  );

// The page's update path over a shell bridge `pont`, with its write gate, its
// launch install and its stored announcements of its own.
function pageSur(pont: Pont) {
  let porteFermee = false;
  const stockage = new Map<string, string>();
  const lancement = creerLaMajAuLancement({ ecouter: (e, h) => pont.listen(e, h), invoquer: (c) => pont.invoke(c) });
  const page = creerLaMajDeLaPage({
    invoquer: <T>(commande: string, args?: object) => pont.invoke(commande, args as Record<string, unknown>) as Promise<T>,
    ecouter: (e, h) => pont.listen(e, h),
    notifier: (titre, corps) => pont.invoke('notifier', { titre, corps }),
    distribution: () => texteDe(pont.invoke('distribution'), 'site') as Promise<string>,
    obstacleDeMaj: () => texteDe(pont.invoke('update_obstacle'), null),
    installationPageEnCours: (enCours) => void pont.invoke('installation_page_en_cours', { enCours }).catch(() => undefined),
    reglerLaPorteDesModifications: (fermee) => (porteFermee = fermee),
    majDuLancementEnCours: lancement.majDuLancementEnCours,
    estVisible: () => typeof document === 'undefined' || document.visibilityState === 'visible',
    surFocus: () => undefined,
    stockage: () =>
      ({
        getItem: (c: string) => stockage.get(c) ?? null,
        setItem: (c: string, v: string) => void stockage.set(c, v),
      }) as Storage,
    maintenant: () => Date.now(),
  });
  return { page, lancement, api: { porteDesModificationsFermee: () => porteFermee } };
}

// The shell's updater: `updater:download` sends `records` on the event named by
// `onEvent`, then answers (or never does, or fails with `erreur` after `apres` ms).
function charger(records: object[], finit: boolean | { erreur: string; apres: number }) {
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
  };
  const { page } = pageSur(pont);
  return (maj: MiseAJour, surPourcent: (p: number | null) => void) => page.telecharger(maj, surPourcent);
}

const BLOQUEE = "Plus rien n'arrive depuis une minute : le téléchargement est abandonné.";
const MAJ = { rid: 3, currentVersion: '0.1.174', version: '0.1.175', date: null, body: null, rawJson: null };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

it('publie le pourcentage seulement quand il change', async () => {
  const telecharger = charger(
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
  const telecharger = charger([{ event: 'Started', data: { contentLength: null } }], false);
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
  const telecharger = charger([{ event: 'Started', data: { contentLength: null } }], { erreur, apres });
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
// promise to hold the answer back); `autres` replaces the answers of other
// commands (a rejected promise for a refusal); every command is recorded.
async function coquilleAvec(
  obstacle: unknown,
  maj: MiseAJour | null,
  autres: Record<string, (args: Record<string, unknown>) => unknown> = {},
) {
  const appels: [string, Record<string, unknown>][] = [];
  const reponses: Record<string, (args: Record<string, unknown>) => unknown> = {
    distribution: () => 'site',
    update_obstacle: () => obstacle,
    'updater:check': () => maj,
    ...autres,
  };
  const pont = {
    invoke: (commande: string, args: Record<string, unknown> = {}) => {
      appels.push([commande, args]);
      return Promise.resolve(reponses[commande]?.(args) ?? null);
    },
    listen: () => Promise.resolve(() => {}),
  };
  const { page, lancement, api } = pageSur(pont);
  const commandes = (depuis = 0) => appels.slice(depuis).map(([c]) => c);
  return { page, api, lancement, appels, commandes };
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

// ---- installing from the page

const drapeaux = (appels: [string, Record<string, unknown>][]) =>
  appels.filter(([c]) => c === 'installation_page_en_cours').map(([, a]) => a['enCours']);

it.each([
  ['aucune version à la recherche', { 'updater:check': () => null }, 'Quillmoor est déjà à jour.'],
  ['le téléchargement échoue', { 'updater:download': () => Promise.reject('reponse HTTP 500 au telechargement') }, 'reponse HTTP 500 au telechargement'],
  ["l'installation échoue", { 'updater:install': () => Promise.reject('signature invalide') }, 'signature invalide'],
])('%s : le drapeau de la coquille retombe et un nouvel essai part', async (_cas, autres, message) => {
  const { page, appels, commandes } = await coquilleAvec(null, MAJ, autres);
  const essai = page.installer();
  await vi.advanceTimersByTimeAsync(1_000);
  await essai;
  expect(drapeaux(appels)).toEqual([true, false]);
  expect(page.etatDeLaMaj.get()).toMatchObject({ installation: null, message });
  expect(commandes()).not.toContain('process:restart');

  const avant = appels.length;
  const encore = page.installer();
  await vi.advanceTimersByTimeAsync(1_000);
  await encore;
  expect(commandes(avant)).toContain('updater:check');
  expect(drapeaux(appels)).toEqual([true, false, true, false]);
});

it('une seconde installation pendant la première ne fait rien', async () => {
  const { page, appels, commandes } = await coquilleAvec(null, MAJ, { 'updater:download': () => new Promise(() => {}) });
  void page.installer();
  await vi.advanceTimersByTimeAsync(0);
  expect(page.etatDeLaMaj.get().installation).toEqual({ phase: 'telechargement', pourcent: null });
  const avant = appels.length;

  const seconde = page.installer();
  await vi.advanceTimersByTimeAsync(0);
  expect(commandes(avant)).toEqual([]);
  expect(page.etatDeLaMaj.get()).toMatchObject({
    installation: { phase: 'telechargement', pourcent: null },
    message: 'Une installation est déjà en cours.',
  });
  await seconde;
});

it('pendant la mise à jour du lancement, le bouton ne lance rien', async () => {
  const { page, commandes, lancement } = await coquilleAvec(null, MAJ);
  lancement.majDuLancement.set({ etape: 'telecharge', version: '0.1.175', part: 0.5, erreur: null });
  await page.installer();
  expect(commandes().filter((c) => c !== 'update_obstacle')).toEqual([]);
  expect(page.etatDeLaMaj.get()).toMatchObject({ installation: null, message: 'Une installation est déjà en cours.' });
});

// ---- the write gate, the announcement and the retry, check by check

it.each([
  ['obligatoire puis ordinaire', [OBLIGATOIRE, MAJ], [true, false]],
  ['obligatoire puis plus rien', [OBLIGATOIRE, null], [true, false]],
  ['ordinaire puis obligatoire', [MAJ, OBLIGATOIRE], [false, true]],
])('porte des modifications : %s', async (_cas, versions, portes) => {
  const suite = [...versions];
  const { page, api } = await coquilleAvec(null, null, { 'updater:check': () => suite.shift() });
  const vues: boolean[] = [];
  for (const _ of portes) {
    await page.verifier();
    vues.push(api.porteDesModificationsFermee());
  }
  expect(vues).toEqual(portes);
});

it('une installation qui ne trouve plus de version rouvre la porte', async () => {
  const suite: (MiseAJour | null)[] = [OBLIGATOIRE, null];
  const { page, api } = await coquilleAvec(null, null, { 'updater:check': () => suite.shift() });
  await page.verifier();
  expect(api.porteDesModificationsFermee()).toBe(true);
  await page.installer();
  expect(api.porteDesModificationsFermee()).toBe(false);
  expect(page.etatDeLaMaj.get()).toMatchObject({ disponible: null, obligatoire: false });
});

it('annonce : une fois par version, au fil des recherches', async () => {
  const suite = [MAJ, MAJ, { ...MAJ, version: '0.1.176' }, { ...MAJ, version: '0.1.176' }];
  const { page, appels } = await coquilleAvec(null, null, { 'updater:check': () => suite.shift() });
  for (let i = 0; i < 4; i++) await page.verifier();
  await vi.advanceTimersByTimeAsync(0);
  const titres = appels.filter(([c]) => c === 'notifier').map(([, a]) => a['titre']);
  expect(titres).toEqual(['Quillmoor 0.1.175 est disponible', 'Quillmoor 0.1.176 est disponible']);
});

it.each([
  ['fenêtre visible', 'visible', null, false, 1],
  ['fenêtre cachée : le bouton attendra son retour', 'hidden', null, false, 0],
  ['fenêtre cachée, copie non installable : la raison est dite', 'hidden', RAISON, false, 1],
  ['pendant la mise à jour du lancement', 'visible', null, true, 0],
])('annonce : %s', async (_cas, visibilite, obstacle, lancement, annonces) => {
  vi.stubGlobal('document', { visibilityState: visibilite });
  const { page, appels, lancement: auLancement } = await coquilleAvec(obstacle, MAJ);
  if (lancement) {
    auLancement.majDuLancement.set({ etape: 'installe', version: '0.1.175', part: null, erreur: null });
  }
  await page.verifier();
  await vi.advanceTimersByTimeAsync(0);
  expect(appels.filter(([c]) => c === 'notifier')).toHaveLength(annonces);
});

it('une recherche qui échoue est reprise une minute plus tard, une seule fois', async () => {
  const issues = [() => Promise.reject('pas de réseau'), () => MAJ];
  const { page, commandes } = await coquilleAvec(null, null, { 'updater:check': () => issues.shift()?.() ?? MAJ });
  const recherches = () => commandes().filter((c) => c === 'updater:check').length;
  await page.verifier();
  expect(recherches()).toBe(1);
  await vi.advanceTimersByTimeAsync(59_999);
  expect(recherches()).toBe(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(recherches()).toBe(2);
  expect(page.etatDeLaMaj.get().disponible).toEqual(MAJ);
  await vi.advanceTimersByTimeAsync(10 * 60_000);
  expect(recherches()).toBe(2);
});

it('une recherche faite avant la reprise la remplace', async () => {
  const issues = [() => Promise.reject('pas de réseau')];
  const { page, commandes } = await coquilleAvec(null, null, { 'updater:check': () => issues.shift()?.() ?? MAJ });
  await page.verifier();
  await vi.advanceTimersByTimeAsync(30_000);
  await page.verifier();
  await vi.advanceTimersByTimeAsync(10 * 60_000);
  expect(commandes().filter((c) => c === 'updater:check')).toHaveLength(2);
});

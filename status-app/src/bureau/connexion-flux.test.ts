import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../pont/api';
import { Appairage, plateformeDe, type Etape } from './appairage';
import { ConnexionParNavigateur } from './navigateur';

function stockage(): Storage {
  const m = new Map<string, string>();
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
  } as Storage;
}

const CAMILLE = { id: 'u1', nom: 'Camille' };

describe('connexion par le navigateur', () => {
  function monter(options: { ouvrir?: 'ok' | 'echec'; echange?: (corps: unknown) => Promise<unknown>; connecte?: boolean } = {}) {
    const ouverts: string[] = [];
    const echanges: unknown[] = [];
    const terminer = vi.fn(() => Promise.resolve());
    const s = stockage();
    const c = new ConnexionParNavigateur({
      origine: 'https://brenvik.test',
      ouvrirUrl: (url) => {
        ouverts.push(url);
        return options.ouvrir === 'echec' ? Promise.reject('aucun navigateur') : Promise.resolve();
      },
      post: <T,>(_chemin: string, corps: unknown) => {
        echanges.push(corps);
        return (options.echange ?? (() => Promise.resolve({ token: 'tok', account: CAMILLE })))(corps) as Promise<T>;
      },
      connecte: () => options.connecte ?? false,
      terminer,
      stockage: s,
    });
    return { c, ouverts, echanges, terminer, s };
  }

  it('ouvre la page de connexion avec le défi, ou celle de création de compte', async () => {
    const { c, ouverts, s } = monter();
    await c.commencer();
    await c.commencer(true);
    expect(ouverts[0]).toMatch(
      /^https:\/\/brenvik\.test\/account\/bureau\?code_challenge=[A-Za-z0-9_-]{43}&state=[A-Za-z0-9_-]{22}$/,
    );
    expect(ouverts[1]).toMatch(
      /^https:\/\/brenvik\.test\/account\/login\?mode=register&next=%2Faccount%2Fbureau%3Fcode_challenge%3D[A-Za-z0-9_-]{43}%26state%3D[A-Za-z0-9_-]{22}$/,
    );
    expect(s.getItem('quillmoor.bureau.verificateur')).toMatch(/^[A-Za-z0-9_-]{43}$/);
    // Each attempt its own state, the one the page keeps.
    const etat = s.getItem('quillmoor.bureau.etat');
    expect(ouverts[1]).toContain(`%26state%3D${etat}`);
    expect(ouverts[0]).not.toContain(`state=${etat}`);
    expect(c.etat.get()).toEqual({ attente: true, echange: false, erreur: null });
  });

  it("un navigateur qui ne s'ouvre pas : le message, pas d'attente", async () => {
    const { c } = monter({ ouvrir: 'echec' });
    await c.commencer();
    expect(c.etat.get()).toEqual({ attente: false, echange: false, erreur: "Le navigateur n'a pas pu s'ouvrir." });
  });

  it('le même lien rejoué puis reçu : un seul échange, avec le vérificateur', async () => {
    const { c, echanges, terminer, s } = monter();
    await c.commencer();
    const verificateur = s.getItem('quillmoor.bureau.verificateur');
    const lien = `brenvik://auth/callback?code=abc.def&state=${s.getItem('quillmoor.bureau.etat')}`;
    c.recevoirDesLiens([lien, 'brenvik://open/account?linked=ok&provider=x']);
    c.recevoirDesLiens([lien]);
    await vi.waitFor(() => expect(terminer).toHaveBeenCalledWith('tok', CAMILLE));
    expect(echanges).toEqual([{ code: 'abc.def', code_verifier: verificateur }]);
    expect(s.getItem('quillmoor.bureau.verificateur')).toBeNull();
    expect(s.getItem('quillmoor.bureau.etat')).toBeNull();
  });

  // A code minted by someone else for the challenge (read from the browser's
  // command line) comes without this attempt's state: it is never exchanged.
  it.each([
    ['un autre état', (etat: string) => `brenvik://auth/callback?code=abc.def&state=${etat.replace(/^./, (x) => (x === 'A' ? 'B' : 'A'))}`],
    ['sans état', () => 'brenvik://auth/callback?code=abc.def'],
    ['un état sans tentative en cours', () => 'brenvik://auth/callback?code=abc.def&state=AbCdEfGhIjKlMnOpQrStUv'],
  ])('un lien de retour avec %s est ignoré', async (cas, lien) => {
    const { c, echanges, s } = monter();
    if (cas !== 'un état sans tentative en cours') await c.commencer();
    c.recevoirDesLiens([lien(s.getItem('quillmoor.bureau.etat') ?? '')]);
    await Promise.resolve();
    expect(echanges).toEqual([]);
    expect(c.etat.get().erreur).toBeNull();
    // The attempt's own link still goes through afterwards.
    if (cas === 'un autre état') {
      c.recevoirDesLiens([`brenvik://auth/callback?code=abc.def&state=${s.getItem('quillmoor.bureau.etat')}`]);
      await vi.waitFor(() => expect(echanges).toHaveLength(1));
    }
  });

  it('un lien reçu une fois connecté est ignoré', () => {
    const { c, echanges } = monter({ connecte: true });
    c.recevoirDesLiens(['brenvik://auth/callback?code=abc.def']);
    expect(echanges).toEqual([]);
  });

  it('sans connexion en cours, le code ne correspond à rien', async () => {
    const { c, echanges } = monter();
    await c.echanger('abc.def');
    expect(echanges).toEqual([]);
    expect(c.etat.get().erreur).toBe(
      "Ce code ne correspond à aucune connexion en cours. Relancez-la depuis l'application.",
    );
  });

  it.each([
    [new ApiError(400, 'Vérification pkce échouée'), "Ce code a été émis pour une autre tentative. Relancez la connexion depuis l'application."],
    [new ApiError(400, 'Code expiré'), "Ce code a expiré ou n'est pas valable. Relancez la connexion."],
    [new ApiError(400, 'CODE INVALIDE'), "Ce code a expiré ou n'est pas valable. Relancez la connexion."],
    [new ApiError(400, 'Compte suspendu'), 'Compte suspendu'],
    [new ApiError(0, 'Connexion perdue. Vérifiez votre réseau.'), 'Connexion perdue. Vérifiez votre réseau.'],
    [new TypeError('boum'), "La connexion n'a pas abouti. Réessayez."],
  ])('échange refusé « %s »', async (erreur, message) => {
    const { c, echanges } = monter({ echange: () => Promise.reject(erreur) });
    await c.commencer();
    await c.echanger('abc.def');
    expect(c.etat.get()).toEqual({ attente: true, echange: false, erreur: message });
    // The verifier stays for another code of the same attempt.
    await c.echanger('abc.ghi');
    expect((echanges[1] as { code_verifier: string }).code_verifier).toBe(
      (echanges[0] as { code_verifier: string }).code_verifier,
    );
  });
});

it.each([
  ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
  ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'mac'],
  ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
  ['Mozilla/5.0 (X11; CrOS)', 'autre'],
])('plateforme de « %s »', (agent, plateforme) => {
  expect(plateformeDe(agent)).toBe(plateforme);
});

describe('appairage avec le téléphone', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // `etats` answers the state requests in turn (an ApiError is thrown); the
  // last one repeats. Each request takes `duree` ms.
  function monter(etats: (object | ApiError)[], options: { duree?: number; dessin?: number } = {}) {
    const requetes: { chemin: string; corps: unknown; a: number }[] = [];
    const etapes: Etape[] = [];
    const terminer = vi.fn(() => Promise.resolve());
    let codes = 0;
    const a = new Appairage({
      post: async <T,>(chemin: string, corps: unknown) => {
        requetes.push({ chemin, corps, a: Date.now() });
        if (chemin === '/api/bureau/appairage') {
          codes++;
          return { id: `id ${codes}`, secret: `s${codes}`, anneaux: ['1011'] } as T;
        }
        await new Promise((fin) => setTimeout(fin, options.duree ?? 100));
        const r = etats.length > 1 ? etats.shift()! : etats[0]!;
        if (r instanceof ApiError) throw r;
        return r as T;
      },
      maintenant: () => Date.now(),
      attendre: (ms) => new Promise((fin) => setTimeout(fin, ms)),
      terminer,
      plateforme: 'linux',
      dureeDuDessin: () => options.dessin ?? 0,
    });
    a.etat.suivre((e) => {
      if (etapes.at(-1) !== e.etape) etapes.push(e.etape);
    });
    return { a, requetes, etapes, terminer, codes: () => codes };
  }

  it("lu, revendiqué, approuvé : le nombre s'affiche, puis la connexion se termine", async () => {
    const { a, etapes, terminer, requetes } = monter([
      { etat: 'attente' },
      { etat: 'lu' },
      { etat: 'revendique', nombre: 42 },
      { etat: 'approuve', token: 'tok', account: CAMILLE },
    ]);
    a.ouvrir();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(etapes).toEqual(['chargement', 'code', 'lu', 'confirmer', 'nombre', 'finalisation']);
    expect(terminer).toHaveBeenCalledWith('tok', CAMILLE);
    const corps = requetes.filter((r) => r.chemin.endsWith('/jeton')).map((r) => r.corps);
    expect(corps).toEqual([{ secret: 's1' }, { secret: 's1', connu: 'attente' }, { secret: 's1', connu: 'lu' }, { secret: 's1', connu: 'revendique' }]);
    expect(requetes[1]!.chemin).toBe('/api/bureau/appairage/id%201/jeton');
  });

  it('réponse rapide et inchangée : 1 500 ms de pause ; réponse lente : aussitôt', async () => {
    const rapide = monter([{ etat: 'attente' }], { duree: 100 });
    rapide.a.ouvrir();
    await vi.advanceTimersByTimeAsync(100 + 100 + 1500 + 100 + 1500);
    const ecarts = (r: { a: number }[]) => r.slice(2).map((x, i) => x.a - r[i + 1]!.a);
    expect(ecarts(rapide.requetes)).toEqual([100, 1600, 1600]);
    rapide.a.annuler();

    const lent = monter([{ etat: 'attente' }], { duree: 1000 });
    lent.a.ouvrir();
    await vi.advanceTimersByTimeAsync(3000);
    expect(ecarts(lent.requetes)).toEqual([1000, 1000, 1000]);
    lent.a.annuler();
  });

  it('un code jamais lu qui expire est remplacé cinq fois, puis « Le code a expiré. »', async () => {
    const { a, codes } = monter([{ etat: 'expire' }]);
    a.ouvrir();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(codes()).toBe(6);
    expect(a.etat.get()).toMatchObject({ etape: 'fini', message: 'Le code a expiré.' });
    a.recommencer();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(codes()).toBe(12); // "Nouveau code" resets the count
  });

  it("un code lu qui expire (410) : « Le téléphone n'a pas confirmé à temps. »", async () => {
    const { a, codes } = monter([{ etat: 'lu' }, new ApiError(410, 'Gone')], { dessin: 800 });
    a.ouvrir();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(codes()).toBe(1);
    expect(a.etat.get()).toMatchObject({ etape: 'fini', message: "Le téléphone n'a pas confirmé à temps." });
  });

  it.each([
    ['sans jeton', { etat: 'approuve', account: CAMILLE }, false],
    ['sans compte', { etat: 'approuve', token: 'tok' }, false],
    ['jeton vide', { etat: 'approuve', token: '', account: CAMILLE }, false],
    ['compte nul', { etat: 'approuve', token: 'tok', account: null }, false],
    ['la fin de la connexion échoue', { etat: 'approuve', token: 'tok', account: CAMILLE }, true],
  ])('approuvé sans pouvoir conclure (%s) : la tentative finit, on peut recommencer', async (_, reponse, rejet) => {
    const { a, terminer } = monter([reponse]);
    if (rejet) terminer.mockImplementation(() => Promise.reject(new Error('x')));
    a.ouvrir();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(a.etat.get()).toMatchObject({ etape: 'fini', message: "La connexion n'a pas abouti. Réessayez." });
    expect(a.enCours).toBe(false);
    expect(terminer).toHaveBeenCalledTimes(rejet ? 1 : 0);
    a.annuler();
    expect(a.etat.get().etape).toBe('ferme');
  });

  it('refusé sur le téléphone', async () => {
    const { a } = monter([{ etat: 'refuse' }]);
    a.ouvrir();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(a.etat.get()).toMatchObject({ etape: 'fini', message: 'La connexion a été refusée sur le téléphone.' });
  });

  it('des échecs tolérés 30 s de suite, pas au-delà ; un succès remet le compte à zéro', async () => {
    const panne = new ApiError(0, 'Connexion perdue. Vérifiez votre réseau.');
    const { a } = monter([...Array(12).fill(panne), { etat: 'attente' }, ...Array(40).fill(panne), panne]);
    a.ouvrir();
    // Twelve failures (about 19 s), one answer, then failures again from about 21 s.
    await vi.advanceTimersByTimeAsync(45_000);
    expect(a.etat.get().etape).toBe('code');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(a.etat.get()).toMatchObject({
      etape: 'fini',
      message: 'Quillmoor ne répond pas. Vérifiez votre connexion, puis demandez un nouveau code.',
    });
  });

  it('le code ne peut pas être créé : le message du service, sinon le texte par défaut', async () => {
    const a = new Appairage({
      post: () => Promise.reject(new TypeError('x')),
      maintenant: () => Date.now(),
      attendre: () => Promise.resolve(),
      terminer: () => Promise.resolve(),
      plateforme: 'linux',
      dureeDuDessin: () => 0,
    });
    a.ouvrir();
    await vi.advanceTimersByTimeAsync(0);
    expect(a.etat.get()).toMatchObject({ etape: 'fini', message: "Le code n'a pas pu être créé. Réessayez." });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A shell that answers each command with `reponses[commande]` (a function of
// the arguments; a thrown string is a refusal) and records every call.
function coquille(reponses: Record<string, (args: Record<string, unknown>) => unknown>) {
  const appels: [string, unknown][] = [];
  const ecouteurs = new Map<string, (c: unknown) => void>();
  const pont = {
    invoke: (commande: string, args?: Record<string, unknown>) => {
      appels.push([commande, args]);
      const f = reponses[commande];
      if (f === undefined) return Promise.reject(`Command ${commande} not found`);
      try {
        return Promise.resolve(f(args ?? {}));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen: (evenement: string, h: (c: unknown) => void) => {
      ecouteurs.set(evenement, h);
      return Promise.resolve(() => ecouteurs.delete(evenement));
    },
    emit: vi.fn(),
    emitTo: vi.fn(),
  };
  return { pont, appels, emettre: (e: string, c: unknown) => ecouteurs.get(e)?.(c) };
}

const ouvertures: unknown[][] = [];
async function charger(pont?: object) {
  vi.stubGlobal('window', { ...(pont ? { __QUILLMOOR__: pont } : {}), open: (...a: unknown[]) => ouvertures.push(a) });
  return import('./shell');
}

beforeEach(() => {
  vi.resetModules();
  ouvertures.length = 0;
});
afterEach(() => vi.unstubAllGlobals());

describe('hors de la coquille', () => {
  it('chaque enveloppe a sa réponse de repli, sans rien appeler', async () => {
    const s = await charger();
    expect(await s.lireLeJeton()).toBeNull();
    await expect(s.enregistrerLeJeton('x')).resolves.toBeUndefined();
    await expect(s.effacerLeJeton()).resolves.toBeUndefined();
    expect(await s.obstacleDeMaj()).toBeNull();
    expect(await s.demarrageCache()).toBe(false);
    expect(await s.versionInterface()).toBe('');
    await expect(s.quitter()).resolves.toBeUndefined();
    await expect(s.fenetre('entree')).resolves.toBeUndefined();
    await expect(s.finDuLancement()).resolves.toBeUndefined();
    expect(s.gardeArmer(true)).toBeUndefined();
    // Called anyway: they fail, and the screen says why.
    await expect(s.notifier('t', 'c')).rejects.toThrow();
    await expect(s.demarrageActif()).rejects.toThrow();
    await s.ouvrirUrl('https://brenvik.fr/aide');
    expect(ouvertures).toEqual([['https://brenvik.fr/aide', '_blank', 'noopener']]);
  });
});

describe('dans la coquille, quand la commande échoue', () => {
  const refus = () => {
    throw 'trousseau verrouillé';
  };

  it.each([
    ['lireLeJeton', (s: typeof import('./shell')) => s.lireLeJeton(), { token_get: refus }, null],
    ['obstacleDeMaj', (s: typeof import('./shell')) => s.obstacleDeMaj(), { update_obstacle: refus }, null],
    ['demarrageCache', (s: typeof import('./shell')) => s.demarrageCache(), { demarrage_cache: refus }, false],
    ['fenetre', (s: typeof import('./shell')) => s.fenetre('principale'), { fenetre_principale: refus }, undefined],
    ['finDuLancement', (s: typeof import('./shell')) => s.finDuLancement(), { fin_du_lancement: refus }, undefined],
  ] as const)('%s : repli', async (_nom, appel, reponses, attendu) => {
    const { pont } = coquille(reponses);
    expect(await appel(await charger(pont))).toBe(attendu);
  });

  it.each([
    ['enregistrerLeJeton', (s: typeof import('./shell')) => s.enregistrerLeJeton('j'), 'token_set'],
    ['effacerLeJeton', (s: typeof import('./shell')) => s.effacerLeJeton(), 'token_clear'],
    ['notifier', (s: typeof import('./shell')) => s.notifier('t', 'c'), 'notifier'],
    ['reglerDemarrage', (s: typeof import('./shell')) => s.reglerDemarrage(true), 'regler_demarrage'],
  ] as const)("%s : l'erreur atteint l'appelant", async (_nom, appel, commande) => {
    const { pont } = coquille({ [commande]: refus });
    await expect(appel(await charger(pont))).rejects.toBe('trousseau verrouillé');
  });

  it("quitter : si la coquille ne répond pas, la page sort d'elle-même avec 0", async () => {
    const { pont, appels } = coquille({ quitter: refus, 'process:exit': () => null });
    await (await charger(pont)).quitter();
    expect(appels).toEqual([
      ['quitter', undefined],
      ['process:exit', { code: 0 }],
    ]);
  });

  it('les signaux ne sont pas attendus et leurs échecs ne remontent pas', async () => {
    const { pont, appels } = coquille({});
    const s = await charger(pont);
    expect(s.connexionEnCours(true)).toBeUndefined();
    s.installationPageEnCours(false);
    s.langueDesMenus('en');
    s.statutDiscord({ actif: true, details: 'Boutique', etat: null, boutons: [] });
    await new Promise((fin) => setTimeout(fin, 0));
    expect(appels.map(([c, a]) => [c, a])).toEqual([
      ['connexion_en_cours', { enCours: true }],
      ['installation_page_en_cours', { enCours: false }],
      ['langue_des_menus', { langue: 'en' }],
      ['statut_discord', { actif: true, details: 'Boutique', etat: null, boutons: [] }],
    ]);
  });

  it('ramener la fenêtre : les trois étapes, même quand une échoue', async () => {
    const { pont, appels } = coquille({ 'window:show': () => null, 'window:set_focus': () => null });
    await (await charger(pont)).ramenerLaFenetre();
    expect(appels.map(([c]) => c)).toEqual(['window:unminimize', 'window:show', 'window:set_focus']);
  });
});

describe('liens profonds', () => {
  it("rejoue d'abord ceux du lancement, puis rapporte les nouveaux, dans l'ordre", async () => {
    let emettre: (e: string, c: unknown) => void = () => {};
    let rendreActuels: (v: unknown) => void = () => {};
    const c = coquille({ 'deep-link:get_current': () => new Promise((fin) => (rendreActuels = fin)) });
    emettre = c.emettre;
    const s = await charger(c.pont);
    const recus: string[][] = [];

    const installation = s.ecouterLesLiens((l) => recus.push(l));
    await new Promise((fin) => setTimeout(fin, 0));
    // A link arriving while the launch's links are being read waits its turn.
    emettre('deep-link:new-url', ['brenvik://auth/callback?code=b.2']);
    rendreActuels(['brenvik://auth/callback?code=a.1']);
    await installation;
    emettre('deep-link://new-url', 'brenvik://open/account?linked=ok&provider=x');
    emettre('deep-link:new-url', [42, 'brenvik://auth/callback?code=c.3']);

    expect(recus).toEqual([
      ['brenvik://auth/callback?code=a.1'],
      ['brenvik://auth/callback?code=b.2'],
      ['brenvik://open/account?linked=ok&provider=x'],
      ['brenvik://auth/callback?code=c.3'],
    ]);
  });
});

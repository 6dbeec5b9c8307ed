import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../pont/api';
import { Session, type Dependances } from './session';

type Reponse = unknown | ApiError;
const CAMILLE = { id: 'u1', nom: 'Camille' };

// A session whose shell and service follow `reponses`; `appels` keeps what the
// shell was asked, in order.
function monter(options: {
  jeton?: string | null;
  me?: Reponse[];
  preferences?: Reponse;
  cache?: boolean;
  rechargee?: boolean;
  effacer?: 'ok' | 'echec';
  enregistrer?: 'ok' | 'echec';
  logout?: 'ok' | 'echec';
  panne?: string | null;
  shell?: Partial<Pick<Dependances, 'demarrageCache' | 'lireLeJeton' | 'attendre' | 'langueChoisieALaPorte'>>;
  ecran?: Dependances['ecranPret'];
}) {
  const appels: string[] = [];
  const charge = Date.now();
  let finDeSession: ((e: ApiError) => void) | null = null;
  const me = [...(options.me ?? [])];
  const repondre = <T>(r: Reponse): Promise<T> => (r instanceof ApiError ? Promise.reject(r) : Promise.resolve(r as T));
  const d: Dependances = {
    demarrageCache: () => Promise.resolve(options.cache ?? false),
    lireLeJeton: () => Promise.resolve(options.jeton ?? null),
    panneDuTrousseau: () => Promise.resolve(options.panne ?? null),
    enregistrerLeJeton: (j) => {
      appels.push(`token_set:${j}`);
      return options.enregistrer === 'echec' ? Promise.reject('trousseau verrouillé') : Promise.resolve();
    },
    effacerLeJeton: () => {
      appels.push('token_clear');
      return options.effacer === 'echec' ? Promise.reject('trousseau verrouillé') : Promise.resolve();
    },
    fenetre: (mode) => appels.push(`fenetre_${mode}`),
    finDuLancement: () => appels.push('fin_du_lancement'),
    langueDesMenus: (l) => appels.push(`langue_des_menus:${l}`),
    ramenerLaFenetre: () => Promise.resolve(void appels.push('ramener')),
    api: {
      get: <T>(chemin: string) => {
        appels.push(`GET ${chemin}`);
        if (chemin === '/api/account/preferences') return repondre<T>(options.preferences ?? { langue: 'fr' });
        return repondre<T>(me.length > 1 ? me.shift() : me[0]);
      },
      post: <T>(chemin: string) => {
        appels.push(`POST ${chemin}`);
        return options.logout === 'echec' ? Promise.reject(new ApiError(0, 'x')) : Promise.resolve(undefined as T);
      },
      reglerLeJeton: (j) => appels.push(`jeton:${j}`),
      reglerLaFinDeSession: (f) => (finDeSession = f),
      put: <T>(chemin: string, corps?: unknown) => {
        appels.push(`PUT ${chemin} ${JSON.stringify(corps)}`);
        return Promise.resolve(undefined as T);
      },
    },
    ecranPret: (phase) => {
      appels.push(`ecran:${phase}`);
      return options.ecran?.(phase) ?? Promise.resolve();
    },
    depuisLeChargement: () => Date.now() - charge,
    maintenant: () => Date.now(),
    attendre: (ms) => new Promise((fin) => setTimeout(fin, ms)),
    jouerLeSon: () => appels.push('son'),
    rechargeePourLangue: options.rechargee ?? false,
    langue: () => 'fr',
    appliquerLaLangue: (l, recharger) => appels.push(`langue:${l}:${recharger}`),
    viderLeCache: () => appels.push('cache'),
    journal: (...m) => appels.push(m.join(' ')),
    ...options.shell,
  };
  const session = new Session(d);
  const coquille = () => appels.filter((a) => /^(fenetre|fin_du|token_)/.test(a));
  return { session, appels, coquille, finDeSession: () => finDeSession! };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('premier écran', () => {
  it('sans jeton : la porte, pas avant 900 ms, fenetre_entree puis fin_du_lancement', async () => {
    const { session, coquille, appels } = monter({});
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(899);
    expect(session.phase).toBe('demarrage');
    expect(coquille()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(session.etat.get()).toEqual({ phase: 'porte', compte: null, message: null });
    expect(coquille()).toEqual(['fenetre_entree', 'fin_du_lancement']);
    expect(appels.slice(0, 2)).toEqual(['langue_des_menus:fr', 'son']);
  });

  // A browser's timer may end a little before its own clock says so.
  it('une minuterie qui sonne en avance : la porte attend quand même ses 900 ms', async () => {
    const { session, coquille } = monter({ shell: { attendre: (ms) => new Promise((fin) => setTimeout(fin, Math.max(0, ms - 5))) } });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(899);
    expect(session.phase).toBe('demarrage');
    expect(coquille()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(coquille()).toEqual(['fenetre_entree', 'fin_du_lancement']);
  });

  it('jeton accepté : le mode principal tout de suite, le tableau à 3 000 ms, puis la langue préférée', async () => {
    const { session, coquille, appels } = monter({ jeton: 'j', me: [{ account: CAMILLE }], preferences: { langue: 'en' } });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(10);
    expect(coquille()).toEqual(['fenetre_principale']);
    await vi.advanceTimersByTimeAsync(2989);
    expect(session.phase).toBe('demarrage');
    await vi.advanceTimersByTimeAsync(1);
    expect(session.etat.get()).toEqual({ phase: 'connecte', compte: CAMILLE, message: null });
    expect(coquille()).toEqual(['fenetre_principale', 'fenetre_principale', 'fin_du_lancement']);
    expect(appels).toContain('jeton:j');
    expect(appels.at(-1)).toBe('langue:en:true');
  });

  it('jeton sans compte : effacé, la porte dit que la session a pris fin', async () => {
    const { session, coquille } = monter({ jeton: 'vieux', me: [{ account: null }] });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    expect(session.etat.get()).toEqual({
      phase: 'porte',
      compte: null,
      message: 'Votre session a pris fin. Reconnectez-vous.',
    });
    expect(coquille()).toEqual(['token_clear', 'fenetre_entree', 'fin_du_lancement']);
  });

  it('jeton refusé par un 401 : effacé, la porte sans message', async () => {
    const { session, coquille } = monter({ jeton: 'vieux', me: [new ApiError(401, 'Non authentifié')] });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    expect(session.etat.get().message).toBeNull();
    expect(coquille()).toEqual(['token_clear', 'fenetre_entree', 'fin_du_lancement']);
  });

  it('service injoignable : fin_du_lancement seul, puis le tableau sans rien faire quand il répond', async () => {
    const panne = new ApiError(0, 'Connexion perdue. Vérifiez votre réseau.');
    const { session, coquille } = monter({ jeton: 'j', me: [panne, panne, { account: CAMILLE }] });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    expect(session.phase).toBe('injoignable');
    expect(coquille()).toEqual(['fin_du_lancement']);
    await vi.advanceTimersByTimeAsync(30_000); // still down
    expect(session.phase).toBe('injoignable');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(session.phase).toBe('connecte');
    expect(coquille()).toEqual(['fin_du_lancement', 'fenetre_principale', 'fin_du_lancement']);
  });

  it('injoignable, le focus vérifie aussitôt', async () => {
    const { session } = monter({ jeton: 'j', me: [new ApiError(0, 'x'), { account: CAMILLE }] });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    session.surFocus();
    await vi.advanceTimersByTimeAsync(0);
    expect(session.phase).toBe('connecte');
  });

  // The sound's media set-up holds the page: the token read and the account
  // request must be out before it starts, and the token read answered.
  it('le jeton est demandé sans attendre la réponse de demarrage_cache, le son après la demande du compte', async () => {
    let repondreCache: (cache: boolean) => void = () => undefined;
    const demandes: string[] = [];
    const { session, appels } = monter({
      jeton: 'j',
      me: [{ account: CAMILLE }],
      shell: {
        demarrageCache: () => {
          demandes.push('demarrage_cache');
          return new Promise((r) => (repondreCache = r));
        },
        lireLeJeton: () => {
          demandes.push('token_get');
          return Promise.resolve('j');
        },
      },
    });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(demandes).toEqual(['demarrage_cache', 'token_get']);
    expect(appels).not.toContain('son');
    expect(appels).not.toContain('jeton:j'); // the account waits for the whole start question
    repondreCache(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(appels.slice(0, 4)).toEqual(['langue_des_menus:fr', 'jeton:j', 'GET /api/account/me', 'son']);
    await vi.advanceTimersByTimeAsync(3000);
    expect(session.phase).toBe('connecte');
  });

  it('sans jeton, le son attend la réponse de token_get', async () => {
    let repondreJeton: (jeton: string | null) => void = () => undefined;
    const { session, appels } = monter({ shell: { lireLeJeton: () => new Promise((r) => (repondreJeton = r)) } });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(appels).toEqual(['langue_des_menus:fr']);
    repondreJeton(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(appels).toEqual(['langue_des_menus:fr', 'son', 'ecran:porte']);
    await vi.advanceTimersByTimeAsync(900);
    expect(session.phase).toBe('porte');
  });

  // The door and the dashboard are scripts of their own: the window must not
  // open on a page that has nothing to draw yet, however late the script is.
  it.each([
    { nom: 'la porte', phase: 'porte' as const, jeton: null, rechargee: false, shell: ['fenetre_entree', 'fin_du_lancement'] },
    { nom: 'le tableau', phase: 'connecte' as const, jeton: 'j', rechargee: false, shell: ['fenetre_principale', 'fenetre_principale', 'fin_du_lancement'] },
    { nom: 'la porte après un rechargement pour la langue', phase: 'porte' as const, jeton: null, rechargee: true, shell: ['fenetre_entree', 'fin_du_lancement'] },
  ])('$nom attend que son écran soit arrivé', async ({ phase, jeton, rechargee, shell }) => {
    let arrive: () => void = () => undefined;
    const { session, coquille, appels } = monter({
      jeton,
      rechargee,
      me: [{ account: CAMILLE }],
      ecran: () => new Promise((r) => (arrive = r)),
    });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(appels).toContain(`ecran:${phase}`);
    expect(session.phase).toBe('demarrage');
    expect(coquille()).not.toContain('fin_du_lancement');
    arrive();
    await vi.advanceTimersByTimeAsync(0);
    expect(session.phase).toBe(phase);
    expect(coquille()).toEqual(shell);
  });

  it('un écran qui ne vient pas est signalé, la session continue', async () => {
    const { session, appels } = monter({ ecran: () => Promise.reject(new Error('introuvable')) });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    expect(session.phase).toBe('porte');
    expect(appels).toContain('[bureau] écran : Error: introuvable');
  });

  it.each([
    { nom: 'redémarrage caché', cache: true, rechargee: false },
    { nom: 'rechargement pour la langue', cache: false, rechargee: true },
  ])('pas de son au $nom', async ({ cache, rechargee }) => {
    const { session, appels } = monter({ cache, rechargee });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    expect(session.phase).toBe('porte');
    expect(appels).not.toContain('son');
  });
});

describe('trousseau verrouillé ou absent', () => {
  it.each([
    { panne: null, message: null },
    {
      panne: 'trousseau verrouille : il n’a pas ete deverrouille',
      message:
        'Connexion non gardée par le trousseau : trousseau verrouille : il n’a pas ete deverrouille',
    },
    {
      panne: 'The name org.freedesktop.secrets was not provided by any .service files',
      message:
        'Connexion non gardée par le trousseau : The name org.freedesktop.secrets was not provided by any .service files',
    },
  ])('sans jeton, la porte dit pourquoi la connexion ne sera pas gardée ($panne)', async ({ panne, message }) => {
    const { session } = monter({ panne });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    expect(session.etat.get()).toEqual({ phase: 'porte', compte: null, message });
  });

  it('une connexion que le trousseau ne garde pas le dit sur le tableau', async () => {
    const { session } = monter({ enregistrer: 'echec' });
    await session.terminerUneConnexion('neuf', CAMILLE);
    expect(session.etat.get()).toEqual({
      phase: 'connecte',
      compte: CAMILLE,
      message:
        'Connexion non gardée par le trousseau : trousseau verrouillé',
    });
  });
});

describe('connexion et déconnexion', () => {
  it.each([
    { nom: 'sans choix à la porte, la langue du compte', choisie: null, attendus: ['GET /api/account/preferences', 'langue:en:true'] },
    { nom: 'choisie à la porte, elle reste et devient celle du compte', choisie: 'fr' as const, attendus: ['PUT /api/account/preferences {"langue":"fr"}'] },
  ])('langue après la connexion : $nom', async ({ choisie, attendus }) => {
    const { session, appels } = monter({ preferences: { langue: 'en' }, shell: { langueChoisieALaPorte: () => choisie } });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    appels.length = 0;
    await session.terminerUneConnexion('neuf', CAMILLE);
    expect(appels.filter((a) => /preferences|^langue:/.test(a))).toEqual(attendus);
  });

  it('trousseau en panne : le jeton reste en mémoire pour ce chargement, sans recharger pour la langue', async () => {
    const { session, appels } = monter({ enregistrer: 'echec', preferences: { langue: 'en' }, me: [{ account: CAMILLE }] });
    void session.demarrer(true);
    await vi.advanceTimersByTimeAsync(900);
    await session.terminerUneConnexion('neuf', CAMILLE);
    expect(session.phase).toBe('connecte');
    expect(appels).toContain('[bureau] trousseau : trousseau verrouillé');
    expect(appels).toContain('langue:en:false');
    expect(appels.at(-1)).toBe('ramener');

    // "Réessayer" later in the same page load: the store has nothing, memory does.
    appels.length = 0;
    await session.demarrer(false);
    expect(appels).toContain('jeton:neuf');
    expect(session.phase).toBe('connecte');
  });

  it.each([
    { logout: 'ok', effacer: 'ok', message: null },
    { logout: 'echec', effacer: 'ok', message: null },
    { logout: 'ok', effacer: 'echec', message: null },
    {
      logout: 'echec',
      effacer: 'echec',
      message:
        'Vous êtes déconnecté ici, mais le trousseau de cet ordinateur a gardé la connexion : elle se rouvrira au prochain lancement.',
    },
  ] as const)('service $logout, trousseau $effacer', async ({ logout, effacer, message }) => {
    const { session, appels } = monter({ logout, effacer });
    await session.terminerUneConnexion('j', CAMILLE);
    await session.seDeconnecter();
    expect(session.etat.get()).toEqual({ phase: 'porte', compte: null, message });
    expect(appels).toEqual(expect.arrayContaining(['POST /api/account/logout', 'jeton:null', 'cache', 'token_clear']));
  });

  it('fin de session signalée par le client : la porte avec son message, seulement depuis le tableau', async () => {
    const { session, finDeSession, coquille } = monter({});
    finDeSession()(new ApiError(401, 'Session expirée'));
    await vi.advanceTimersByTimeAsync(0);
    expect(coquille()).toEqual([]);
    await session.terminerUneConnexion('j', CAMILLE);
    finDeSession()(new ApiError(401, 'Session expirée'));
    await vi.advanceTimersByTimeAsync(0);
    expect(session.etat.get()).toMatchObject({ phase: 'porte', message: 'Votre session a pris fin. Reconnectez-vous.' });
    expect(coquille()).toContain('token_clear');
  });

  it('le compte se rafraîchit au focus, au plus toutes les 20 s', async () => {
    const { session, appels } = monter({ me: [{ account: { ...CAMILLE, nom: 'Camille D.' } }] });
    await session.terminerUneConnexion('j', CAMILLE);
    const mes = () => appels.filter((a) => a === 'GET /api/account/me').length;
    await vi.advanceTimersByTimeAsync(19_999);
    session.surFocus();
    expect(mes()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    session.surFocus();
    session.surFocus();
    await vi.advanceTimersByTimeAsync(0);
    expect(mes()).toBe(1);
    expect(session.etat.get().compte?.nom).toBe('Camille D.');
  });
});

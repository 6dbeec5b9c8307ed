import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A shell whose `http:fetch` answers from `repondre`; every call is recorded.
interface Appel {
  commande: string;
  args: Record<string, unknown>;
}
const b64 = (octets: Uint8Array) => btoa(String.fromCharCode(...octets));
const octetsDe = (texte: string) => Uint8Array.from(atob(texte), (c) => c.charCodeAt(0));
type Reponse = { status: number; corps?: string } | { refus: string } | 'jamais';

function fausseCoquille(repondre: (args: Record<string, unknown>) => Reponse) {
  const appels: Appel[] = [];
  const invoke = (commande: string, args: Record<string, unknown> = {}) => {
    appels.push({ commande, args });
    if (commande !== 'http:fetch') return Promise.resolve(null);
    const r = repondre(args);
    if (r === 'jamais') return new Promise(() => {});
    if ('refus' in r) return Promise.reject(r.refus);
    return Promise.resolve({
      status: r.status,
      statusText: '',
      url: args['url'],
      headers: [['content-type', 'application/json']],
      body: b64(new TextEncoder().encode(r.corps ?? '')),
    });
  };
  return { pont: { invoke, listen: vi.fn(), emit: vi.fn(), emitTo: vi.fn() }, appels };
}

const evenements: string[] = [];
async function chargerDans(pont: object | undefined) {
  const fenetre = {
    ...(pont === undefined ? {} : { __QUILLMOOR__: pont }),
    dispatchEvent: (e: Event) => evenements.push(e.type),
  };
  vi.stubGlobal('window', fenetre);
  return import('./api');
}

const entetesDe = (a: Appel) => Object.fromEntries(a.args['headers'] as [string, string][]);
const corpsDe = (a: Appel) =>
  a.args['body'] === null ? null : new TextDecoder().decode(octetsDe(a.args['body'] as string));

beforeEach(() => {
  vi.resetModules();
  evenements.length = 0;
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("erreurs d'après le statut et le corps", () => {
  it.each([
    { status: 404, corps: '', message: 'Ressource introuvable.', data: undefined },
    { status: 429, corps: '', message: 'Trop de requêtes. Patientez un instant.', data: undefined },
    { status: 500, corps: '', message: 'Serveur indisponible. Réessayez dans un instant.', data: undefined },
    {
      status: 502,
      corps: '<html><body>Bad gateway</body></html>',
      message: 'Serveur indisponible. Réessayez dans un instant.',
      data: undefined,
    },
    { status: 418, corps: 'non', message: 'non', data: undefined },
    { status: 418, corps: '   non merci \n', message: 'non merci', data: undefined },
    { status: 418, corps: '', message: 'Erreur 418. Réessayez dans un instant.', data: undefined },
    { status: 418, corps: 'x'.repeat(201), message: 'Erreur 418. Réessayez dans un instant.', data: undefined },
    { status: 418, corps: 'x'.repeat(200), message: 'x'.repeat(200), data: undefined },
    { status: 400, corps: ' <p>non</p>', message: 'Erreur 400. Réessayez dans un instant.', data: undefined },
    { status: 400, corps: '{"error":"Nom déjà pris"}', message: 'Nom déjà pris', data: { error: 'Nom déjà pris' } },
    { status: 503, corps: '{"error":""}', message: 'Serveur indisponible. Réessayez dans un instant.', data: { error: '' } },
    { status: 400, corps: '{"detail":1}', message: 'Erreur 400. Réessayez dans un instant.', data: { detail: 1 } },
    {
      status: 403,
      corps: '{"error":"csrf","message":"Jeton de formulaire expiré"}',
      message: 'Jeton de formulaire expiré',
      data: { error: 'csrf', message: 'Jeton de formulaire expiré' },
    },
  ])('$status « $corps »', async ({ status, corps, message, data }) => {
    const { pont } = fausseCoquille(() => ({ status, corps }));
    const api = await chargerDans(pont);

    const erreur = await api.get('/api/x').catch((e: unknown) => e);

    expect(api.estUneErreurApi(erreur)).toBe(true);
    expect(erreur).toMatchObject({ name: 'ApiError', status, message });
    expect((erreur as { data?: unknown }).data).toEqual(data);
  });
});

describe('réponses réussies', () => {
  it.each([
    { status: 200, corps: '{"bots":[1,2]}', attendu: { bots: [1, 2] } },
    { status: 200, corps: 'ok', attendu: 'ok' },
    { status: 200, corps: '', attendu: undefined },
    { status: 204, corps: '', attendu: undefined },
    { status: 201, corps: 'null', attendu: null },
  ])('$status « $corps »', async ({ status, corps, attendu }) => {
    const api = await chargerDans(fausseCoquille(() => ({ status, corps })).pont);
    expect(await api.get('/api/x')).toEqual(attendu);
  });
});

describe('requête dans la coquille', () => {
  it("sans jeton : ni autorisation ni CSRF ; avec : le porteur, vers l'origine du service", async () => {
    const { pont, appels } = fausseCoquille(() => ({ status: 200, corps: '{}' }));
    const api = await chargerDans(pont);

    await api.post('/api/a', { b: 1 });
    api.reglerLeJeton('j1');
    await api.put('/api/c', undefined, { entetes: { 'Content-Type': 'text/plain', 'X-Un': '1' } });
    api.reglerLeJeton(null);
    await api.get('/api/d');

    const [a, c, d] = appels;
    expect(a!.args).toMatchObject({ method: 'POST', url: 'https://127.0.0.1:8444/api/a', timeoutMs: 15000 });
    expect(entetesDe(a!)).toEqual({ 'Content-Type': 'application/json' });
    expect(corpsDe(a!)).toBe('{"b":1}');
    expect(entetesDe(c!)).toEqual({ 'Content-Type': 'text/plain', 'X-Un': '1', Authorization: 'Bearer j1' });
    expect(corpsDe(c!)).toBeNull();
    expect(entetesDe(d!)).toEqual({ 'Content-Type': 'application/json' });
    expect(appels.map((x) => x.commande)).not.toContain('http:fetch_cancel');
  });

  it('un 401 de fin de session appelle le gestionnaire ; un autre 401 non', async () => {
    const corps = ['{"error":"Session expirée"}', '{"error":"Mot de passe incorrect"}', '{"error":"Session révoquée"}'];
    const api = await chargerDans(fausseCoquille(() => ({ status: 401, corps: corps.shift()! })).pont);
    const gestionnaire = vi.fn();
    api.reglerLaFinDeSession(gestionnaire);

    await expect(api.get('/api/account/me')).rejects.toMatchObject({ status: 401, message: 'Session expirée' });
    expect(gestionnaire).toHaveBeenCalledTimes(1);
    await expect(api.post('/api/login', {})).rejects.toMatchObject({ message: 'Mot de passe incorrect' });
    expect(gestionnaire).toHaveBeenCalledTimes(1);
    // Files fail with the same error but never end the session.
    const erreur = await api.envoyerUnFichier('/api/f', new Uint8Array([1])).catch((e: unknown) => e);
    expect(api.finDeSession(erreur)).toBe(true);
    expect(gestionnaire).toHaveBeenCalledTimes(1);
  });

  it('le fichier envoyé part tel quel, en octets', async () => {
    const { pont, appels } = fausseCoquille(() => ({ status: 200, corps: '{"id":3}' }));
    const api = await chargerDans(pont);
    expect(await api.envoyerUnFichier('/api/img', new Uint8Array([0, 255, 7]))).toEqual({ id: 3 });
    expect(entetesDe(appels[0]!)['Content-Type']).toBe('application/octet-stream');
    expect(octetsDe(appels[0]!.args['body'] as string)).toEqual(new Uint8Array([0, 255, 7]));
    expect(appels[0]!.args['timeoutMs']).toBe(120000);
  });

  it('une panne de transport donne le statut 0 et « Connexion perdue »', async () => {
    const api = await chargerDans(fausseCoquille(() => ({ refus: "Couldn't connect to server" })).pont);
    await expect(api.get('/api/x')).rejects.toMatchObject({
      status: 0,
      message: 'Connexion perdue. Vérifiez votre réseau.',
    });
  });

  it('le délai de la coquille compte comme un délai', async () => {
    const api = await chargerDans(fausseCoquille(() => ({ refus: 'Timeout was reached' })).pont);
    await expect(api.get('/api/x')).rejects.toMatchObject({
      status: 0,
      message: 'Le serveur met trop de temps à répondre. Réessayez.',
    });
  });
});

describe('délais', () => {
  it.each([
    { nom: 'requête ordinaire', envoi: (api: typeof import('./api')) => api.get('/api/x'), delai: 15_000 },
    {
      nom: 'fichier envoyé',
      envoi: (api: typeof import('./api')) => api.envoyerUnFichier('/api/x', new Uint8Array(1)),
      delai: 120_000,
    },
    { nom: 'fichier reçu', envoi: (api: typeof import('./api')) => api.recevoirUnFichier('/api/x', {}), delai: 120_000 },
    {
      nom: 'délai choisi',
      envoi: (api: typeof import('./api')) => api.post('/api/x', {}, { delaiMs: 40_000 }),
      delai: 40_000,
    },
  ])('$nom : sans réponse après $delai ms', async ({ envoi, delai }) => {
    vi.useFakeTimers();
    const { pont, appels } = fausseCoquille(() => 'jamais');
    const api = await chargerDans(pont);
    let fin: unknown = 'en attente';
    void envoi(api).catch((e: unknown) => (fin = e));

    await vi.advanceTimersByTimeAsync(delai - 1);
    expect(fin).toBe('en attente');
    await vi.advanceTimersByTimeAsync(1);
    expect(fin).toMatchObject({ status: 0, message: 'Le serveur met trop de temps à répondre. Réessayez.' });
    // The shell is told to drop the request it still runs.
    expect(appels.at(-1)).toEqual({ commande: 'http:fetch_cancel', args: { rid: appels[0]!.args['rid'] } });
  });

  it("un flux n'a pas de délai", async () => {
    vi.useFakeTimers();
    const { pont, appels } = fausseCoquille(() => 'jamais');
    const api = await chargerDans(pont);
    let fin: unknown = 'en attente';
    void api.flux('GET', '/api/journal').catch((e: unknown) => (fin = e));
    await vi.advanceTimersByTimeAsync(600_000);
    expect(fin).toBe('en attente');
    expect(appels[0]!.args).not.toHaveProperty('timeoutMs');
  });

  it("le signal de l'appelant abandonne aussitôt, avant ou pendant", async () => {
    const { pont, appels } = fausseCoquille(() => 'jamais');
    const api = await chargerDans(pont);
    const attendu = { status: 0, message: 'La requête a été abandonnée.' };

    const deja = new AbortController();
    deja.abort();
    await expect(api.get('/api/x', { signal: deja.signal })).rejects.toMatchObject(attendu);
    expect(appels).toHaveLength(0);

    const pendant = new AbortController();
    const requete = api.get('/api/x', { signal: pendant.signal });
    pendant.abort();
    await expect(requete).rejects.toMatchObject(attendu);
    expect(appels.map((a) => a.commande)).toEqual(['http:fetch']);
  });
});

describe('porte des modifications', () => {
  it.each([
    { methode: 'POST', chemin: '/api/account/logout', envoyee: true },
    { methode: 'POST', chemin: '/api/account/logout?x=1', envoyee: true },
    { methode: 'POST', chemin: '/api/client/support/ticket/4', envoyee: true },
    { methode: 'POST', chemin: '/api/client/support', envoyee: false },
    { methode: 'POST', chemin: '/api/client/probleme', envoyee: true },
    { methode: 'POST', chemin: '/api/client/probleme/2', envoyee: false },
    { methode: 'PUT', chemin: '/api/client/bot/identite', envoyee: false },
    { methode: 'DELETE', chemin: '/api/account/logoutx', envoyee: false },
    { methode: 'GET', chemin: '/api/client/bot/identite', envoyee: true },
    // Signing in always goes through, so a signed-out user can reach the release.
    { methode: 'POST', chemin: '/api/mobile/auth/exchange', envoyee: true },
    { methode: 'POST', chemin: '/api/bureau/appairage', envoyee: true },
    { methode: 'POST', chemin: '/api/bureau/appairage/id%201/jeton', envoyee: true },
    { methode: 'POST', chemin: '/api/bureau/appairagex', envoyee: false },
  ])('$methode $chemin', async ({ methode, chemin, envoyee }) => {
    const { pont, appels } = fausseCoquille(() => ({ status: 200, corps: '{}' }));
    const api = await chargerDans(pont);
    api.reglerLaPorteDesModifications(true);
    const envoi = { GET: api.get, POST: api.post, PUT: api.put, DELETE: api.supprimer }[methode]!;

    const issue = await envoi(chemin).then(
      () => 'envoyee',
      (e: unknown) => e,
    );

    if (envoyee) {
      expect(issue).toBe('envoyee');
    } else {
      expect(issue).toMatchObject({
        status: 409,
        message: 'Installez la mise à jour avant de modifier quoi que ce soit.',
        data: { error: 'maj-requise' },
      });
    }
    expect(appels.length).toBe(envoyee ? 1 : 0);
  });
});

describe('sur le web', () => {
  type Pas = { status: number; corps: string };
  function fauxFetch(reponses: (url: string, init: RequestInit) => Pas) {
    const appels: { url: string; init: RequestInit }[] = [];
    vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
      appels.push({ url, init });
      const r = reponses(url, init);
      return Promise.resolve(new Response(r.corps === '' ? null : r.corps, { status: r.status }));
    });
    return appels;
  }

  it('écritures : un seul jeton CSRF partagé, jamais de porteur, cookies inclus', async () => {
    const api = await chargerDans(undefined);
    const appels = fauxFetch((url) =>
      url === '/api/csrf' ? { status: 200, corps: '{"csrfToken":"c1"}' } : { status: 200, corps: '{}' },
    );
    api.reglerLeJeton('ignore-sur-le-web');

    await Promise.all([api.post('/api/a', {}), api.put('/api/b', {}), api.get('/api/c')]);

    expect(appels.map((a) => a.url).sort()).toEqual(['/api/a', '/api/b', '/api/c', '/api/csrf']);
    for (const a of appels) {
      const entetes = new Headers(a.init.headers);
      expect(a.init.credentials).toBe('include');
      expect(entetes.has('Authorization')).toBe(false);
      expect(entetes.get('X-CSRF-Token')).toBe(a.url === '/api/a' || a.url === '/api/b' ? 'c1' : null);
    }
  });

  it('un 403 « csrf » refait la requête une fois avec un nouveau jeton', async () => {
    const api = await chargerDans(undefined);
    const jetons = ['ancien', 'neuf'];
    const appels = fauxFetch((url) =>
      url === '/api/csrf'
        ? { status: 200, corps: JSON.stringify({ csrfToken: jetons.shift() }) }
        : { status: 403, corps: '{"error":"csrf"}' },
    );

    await expect(api.post('/api/a', {})).rejects.toMatchObject({ status: 403, message: 'csrf' });

    const envois = appels.filter((a) => a.url === '/api/a');
    expect(envois.map((a) => new Headers(a.init.headers).get('X-CSRF-Token'))).toEqual(['ancien', 'neuf']);
  });

  it('un refus du personnel prévient la page', async () => {
    const api = await chargerDans(undefined);
    fauxFetch(() => ({ status: 404, corps: '' }));
    await expect(api.get('/api/staff/outils')).rejects.toMatchObject({ status: 404 });
    await expect(api.get('/api/client/x')).rejects.toMatchObject({ status: 404 });
    expect(evenements).toEqual(['quillmoor:staff-refus']);
  });
});

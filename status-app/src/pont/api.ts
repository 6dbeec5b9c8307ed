// The one client of the service's API used by every page: origin, credentials,
// time-outs, the error record and its French texts, the session-ending hook
// and the write gate held while a mandatory update waits.

import { ORIGINE_DU_SERVICE } from '../config';
import { envoyerHttp, SansReponse, entete, type ReponseHttp } from './http';
import { dansLaCoquille, texteErreur } from './shell';
import { t } from '../commun/langue';

export const DELAI_PAR_DEFAUT_MS = 15_000;
export const DELAI_DES_FICHIERS_MS = 120_000;
const DELAI_CSRF_MS = 15_000;
const LONGUEUR_MAX_DU_TEXTE = 200;

export const TEXTES = {
  delai: 'Le serveur met trop de temps à répondre. Réessayez.',
  reseau: 'Connexion perdue. Vérifiez votre réseau.',
  introuvable: 'Ressource introuvable.',
  tropDeRequetes: 'Trop de requêtes. Patientez un instant.',
  serveur: 'Serveur indisponible. Réessayez dans un instant.',
  autre: 'Erreur {}. Réessayez dans un instant.',
  porte: 'Installez la mise à jour avant de modifier quoi que ce soit.',
  abandon: 'La requête a été abandonnée.',
} as const;

const MESSAGES_DE_FIN_DE_SESSION = new Set([
  'Non authentifié',
  'Session expirée',
  'Session révoquée',
  'Compte introuvable',
  'Compte non trouvé',
]);

// Writes still allowed while the gate is shut: a path ending with "/" also
// allows everything under it.
const ECRITURES_PERMISES = [
  // Signing in always goes through: a signed-out user must reach the door's release.
  '/api/mobile/auth/exchange',
  '/api/bureau/appairage',
  '/api/bureau/appairage/',
  '/api/account/logout',
  '/api/account/conditions',
  '/api/client/probleme',
  '/api/client/support/',
  '/api/chat/message',
  '/api/staff/recherche',
];

export class ApiError extends Error {
  override readonly name = 'ApiError';
  constructor(
    readonly status: number,
    message: string,
    readonly data?: unknown,
  ) {
    super(message);
  }
}

export const ORIGINE_API: string = dansLaCoquille() ? ORIGINE_DU_SERVICE : '';

let jeton: string | null = null;
let surFinDeSession: ((erreur: ApiError) => void) | null = null;
let porteFermee = false;
let jetonCsrf: string | null = null;
let csrfEnCours: Promise<string> | null = null;

export function reglerLeJeton(nouveau: string | null): void {
  jeton = nouveau;
}
export function reglerLaFinDeSession(gestionnaire: ((erreur: ApiError) => void) | null): void {
  surFinDeSession = gestionnaire;
}
export function reglerLaPorteDesModifications(fermee: boolean): void {
  porteFermee = fermee;
}
export function porteDesModificationsFermee(): boolean {
  return porteFermee;
}

export function estUneErreurApi(valeur: unknown): valeur is ApiError {
  return valeur instanceof ApiError;
}

export function finDeSession(erreur: unknown): boolean {
  if (!estUneErreurApi(erreur) || erreur.status !== 401) return false;
  const data = erreur.data as { error?: unknown } | null | undefined;
  return typeof data?.error === 'string' && MESSAGES_DE_FIN_DE_SESSION.has(data.error);
}

const lecture = (m: string) => m === 'GET' || m === 'HEAD';

function ecriturePermise(chemin: string): boolean {
  const seul = chemin.split('?', 1)[0] ?? chemin;
  return ECRITURES_PERMISES.some((p) => seul === p || (p.endsWith('/') && seul.startsWith(p)));
}

const decodeur = new TextDecoder();

function analyserJson(texte: string): { ok: true; valeur: unknown } | { ok: false } {
  try {
    return { ok: true, valeur: JSON.parse(texte) as unknown };
  } catch {
    return { ok: false };
  }
}

function messageDuStatut(status: number): string {
  if (status === 404) return TEXTES.introuvable;
  if (status === 429) return TEXTES.tropDeRequetes;
  if (status >= 500) return TEXTES.serveur;
  // The status is in the sentence, so it is put in the page's language here.
  return t(TEXTES.autre, status);
}

export function erreurDeLaReponse(reponse: ReponseHttp): ApiError {
  let message = messageDuStatut(reponse.status);
  const texte = decodeur.decode(reponse.corps);
  const json = analyserJson(texte);
  if (json.ok) {
    const data = json.valeur as { error?: unknown; message?: unknown } | null;
    if (typeof data?.error === 'string' && data.error !== '') message = data.error;
    if (data?.error === 'csrf' && typeof data.message === 'string' && data.message !== '') message = data.message;
    return new ApiError(reponse.status, message, json.valeur);
  }
  const net = texte.trim();
  if (net !== '' && net.length <= LONGUEUR_MAX_DU_TEXTE && !net.startsWith('<')) message = net;
  return new ApiError(reponse.status, message);
}

// One CSRF fetch at a time; callers arriving meanwhile share it.
function csrf(): Promise<string> {
  if (jetonCsrf !== null) return Promise.resolve(jetonCsrf);
  csrfEnCours ??= envoyerHttp({
    methode: 'GET',
    url: `${ORIGINE_API}/api/csrf`,
    entetes: [],
    corps: null,
    delaiMs: DELAI_CSRF_MS,
  })
    .then(
      (r) => {
        if (r.status < 200 || r.status > 299) return '';
        const json = analyserJson(decodeur.decode(r.corps));
        const valeur = json.ok ? (json.valeur as { csrfToken?: unknown } | null)?.csrfToken : undefined;
        return typeof valeur === 'string' ? valeur : '';
      },
      () => '',
    )
    .then((t) => {
      jetonCsrf = t === '' ? null : t;
      return t;
    })
    .finally(() => {
      csrfEnCours = null;
    });
  return csrfEnCours;
}

export interface Options {
  entetes?: Record<string, string> | undefined;
  delaiMs?: number | undefined;
  signal?: AbortSignal | undefined;
}

interface Envoi extends Options {
  methode: string;
  chemin: string;
  json?: unknown;
  octets?: Uint8Array;
  flux?: boolean;
}

async function envoyer(e: Envoi): Promise<ReponseHttp> {
  if (porteFermee && !lecture(e.methode) && !ecriturePermise(e.chemin)) {
    throw new ApiError(409, TEXTES.porte, { error: 'maj-requise' });
  }
  const dedans = dansLaCoquille();
  const unePasse = async (): Promise<ReponseHttp> => {
    const entetes: Record<string, string> = {
      'Content-Type': e.octets !== undefined ? 'application/octet-stream' : 'application/json',
      ...e.entetes,
    };
    if (dedans && jeton !== null) entetes['Authorization'] = `Bearer ${jeton}`;
    if (!dedans && !lecture(e.methode)) entetes['X-CSRF-Token'] = await csrf();
    const corps =
      e.octets !== undefined
        ? e.octets
        : e.json !== undefined
          ? new TextEncoder().encode(JSON.stringify(e.json))
          : null;
    try {
      return await envoyerHttp({
        methode: e.methode,
        url: ORIGINE_API + e.chemin,
        entetes: Object.entries(entetes),
        corps,
        delaiMs: e.flux === true ? null : (e.delaiMs ?? DELAI_PAR_DEFAUT_MS),
        signal: e.signal,
      });
    } catch (erreur) {
      if (erreur instanceof SansReponse) {
        const message =
          erreur.cause_ === 'reseau' ? TEXTES.reseau : erreur.cause_ === 'abandon' && dedans ? TEXTES.abandon : TEXTES.delai;
        throw new ApiError(0, message);
      }
      throw erreur;
    }
  };

  let reponse = await unePasse();
  if (!dedans && reponse.status === 403 && e.flux !== true && !lecture(e.methode)) {
    const json = analyserJson(decodeur.decode(reponse.corps));
    if (json.ok && (json.valeur as { error?: unknown } | null)?.error === 'csrf') {
      jetonCsrf = null;
      reponse = await unePasse();
    }
  }
  if (e.chemin.startsWith('/api/staff/') && (reponse.status === 404 || reponse.status === 401)) {
    window.dispatchEvent(new Event('quillmoor:staff-refus'));
  }
  return reponse;
}

const succes = (r: ReponseHttp) => r.status >= 200 && r.status <= 299;

async function requeteJson<T>(e: Envoi): Promise<T> {
  const reponse = await envoyer(e);
  if (!succes(reponse)) {
    const erreur = erreurDeLaReponse(reponse);
    if (finDeSession(erreur)) surFinDeSession?.(erreur);
    throw erreur;
  }
  if (reponse.status === 204) return undefined as T;
  const texte = decodeur.decode(reponse.corps);
  if (texte === '') return undefined as T;
  const json = analyserJson(texte);
  return (json.ok ? json.valeur : texte) as T;
}

export const get = <T = unknown>(chemin: string, options: Options = {}) =>
  requeteJson<T>({ ...options, methode: 'GET', chemin });
export const post = <T = unknown>(chemin: string, corps?: unknown, options: Options = {}) =>
  requeteJson<T>({ ...options, methode: 'POST', chemin, json: corps });
export const put = <T = unknown>(chemin: string, corps?: unknown, options: Options = {}) =>
  requeteJson<T>({ ...options, methode: 'PUT', chemin, json: corps });
export const supprimer = <T = unknown>(chemin: string, corps?: unknown, options: Options = {}) =>
  requeteJson<T>({ ...options, methode: 'DELETE', chemin, json: corps });

export async function envoyerUnFichier<T = unknown>(
  chemin: string,
  octets: Uint8Array,
  entetes?: Record<string, string>,
): Promise<T> {
  const reponse = await envoyer({ methode: 'POST', chemin, octets, entetes, delaiMs: DELAI_DES_FICHIERS_MS });
  if (!succes(reponse)) throw erreurDeLaReponse(reponse);
  const json = analyserJson(decodeur.decode(reponse.corps));
  return (json.ok ? json.valeur : undefined) as T;
}

export async function recevoirUnFichier(
  chemin: string,
  corps: unknown,
  entetes?: Record<string, string>,
): Promise<{ octets: Uint8Array; type: string | null }> {
  const reponse = await envoyer({ methode: 'POST', chemin, json: corps, entetes, delaiMs: DELAI_DES_FICHIERS_MS });
  if (!succes(reponse)) throw erreurDeLaReponse(reponse);
  return { octets: reponse.corps, type: entete(reponse, 'content-type') };
}

// The caller reads the answer itself; no time-out.
export const flux = (methode: string, chemin: string, options: Omit<Options, 'delaiMs'> = {}) =>
  envoyer({ ...options, methode, chemin, flux: true });

// The text a screen shows for any failure.
export function texteDeLErreur(e: unknown): string {
  return estUneErreurApi(e) ? e.message : texteErreur(e);
}

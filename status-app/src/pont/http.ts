// HTTP for the pages. Inside the shell every request goes through the shell's
// own HTTP commands (no browser cookies, no CORS, redirects never followed); on
// the web through the browser's fetch with its cookies.

import { dansLaCoquille, invoquer, texteErreur } from './shell';

export interface RequeteHttp {
  methode: string;
  url: string;
  entetes: [string, string][];
  corps: Uint8Array | null;
  // No limit when null (streaming requests).
  delaiMs: number | null;
  signal?: AbortSignal | undefined;
}

export interface ReponseHttp {
  status: number;
  entetes: [string, string][];
  corps: Uint8Array;
}

// Why no answer came: the time-out ran out, the caller gave up, or the network failed.
export type CauseSansReponse = 'delai' | 'abandon' | 'reseau';

export class SansReponse extends Error {
  override readonly name = 'SansReponse';
  constructor(
    readonly cause_: CauseSansReponse,
    message: string,
  ) {
    super(message);
  }
}

export function enBase64(octets: Uint8Array): string {
  let binaire = '';
  for (let i = 0; i < octets.length; i += 0x8000) {
    binaire += String.fromCharCode(...octets.subarray(i, i + 0x8000));
  }
  return btoa(binaire);
}

export function depuisBase64(texte: string): Uint8Array {
  const binaire = atob(texte);
  const octets = new Uint8Array(binaire.length);
  for (let i = 0; i < binaire.length; i++) octets[i] = binaire.charCodeAt(i);
  return octets;
}

export function entete(reponse: ReponseHttp, nom: string): string | null {
  const cherche = nom.toLowerCase();
  return reponse.entetes.find(([n]) => n.toLowerCase() === cherche)?.[1] ?? null;
}

let prochainNumero = 1;

interface ReponseDeLaCoquille {
  status: number;
  headers: [string, string][];
  body: string;
}

// curl's time-out texts, in case the shell's own limit answers before ours.
const DELAI_DU_SHELL = /time(d)?[ -]?out|d[ée]lai/i;

function parLaCoquille(requete: RequeteHttp): Promise<ReponseHttp> {
  return new Promise((resoudre, rejeter) => {
    const { signal } = requete;
    if (signal?.aborted) {
      rejeter(new SansReponse('abandon', 'abandon'));
      return;
    }
    const rid = prochainNumero++;
    let fini = false;
    const finir = () => {
      fini = true;
      if (minuterie !== undefined) clearTimeout(minuterie);
      signal?.removeEventListener('abort', surAbandon);
    };
    // The caller stops waiting; the request itself is left to finish.
    const surAbandon = () => {
      if (fini) return;
      finir();
      rejeter(new SansReponse('abandon', 'abandon'));
    };
    signal?.addEventListener('abort', surAbandon);
    const minuterie =
      requete.delaiMs === null
        ? undefined
        : setTimeout(() => {
            if (fini) return;
            finir();
            invoquer('http:fetch_cancel', { rid }).catch(() => undefined);
            rejeter(new SansReponse('delai', 'delai'));
          }, requete.delaiMs);
    const args: Record<string, unknown> = {
      rid,
      method: requete.methode,
      url: requete.url,
      headers: requete.entetes,
      body: requete.corps === null ? null : enBase64(requete.corps),
    };
    if (requete.delaiMs !== null) args['timeoutMs'] = requete.delaiMs;
    invoquer<ReponseDeLaCoquille>('http:fetch', args).then(
      (r) => {
        if (fini) return;
        finir();
        resoudre({ status: r.status, entetes: r.headers, corps: depuisBase64(r.body) });
      },
      (erreur: unknown) => {
        if (fini) return;
        finir();
        const texte = texteErreur(erreur);
        rejeter(new SansReponse(DELAI_DU_SHELL.test(texte) ? 'delai' : 'reseau', texte));
      },
    );
  });
}

async function parLeNavigateur(requete: RequeteHttp): Promise<ReponseHttp> {
  const signaux: AbortSignal[] = [];
  if (requete.signal) signaux.push(requete.signal);
  if (requete.delaiMs !== null) signaux.push(AbortSignal.timeout(requete.delaiMs));
  let reponse: Response;
  try {
    const init: RequestInit = {
      method: requete.methode,
      headers: requete.entetes,
      credentials: 'include',
      body: requete.corps === null ? null : (requete.corps as Uint8Array<ArrayBuffer>),
    };
    if (signaux.length > 0) init.signal = AbortSignal.any(signaux);
    reponse = await fetch(requete.url, init);
    const corps = new Uint8Array(await reponse.arrayBuffer());
    return { status: reponse.status, entetes: [...reponse.headers.entries()], corps };
  } catch (e) {
    const nom = e instanceof Error ? e.name : '';
    throw new SansReponse(nom === 'AbortError' || nom === 'TimeoutError' ? 'delai' : 'reseau', texteErreur(e));
  }
}

export function envoyerHttp(requete: RequeteHttp): Promise<ReponseHttp> {
  return dansLaCoquille() ? parLaCoquille(requete) : parLeNavigateur(requete);
}

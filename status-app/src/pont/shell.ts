// Page side of the command bridge.
//
// Before any page script runs, the shell injects a frozen `window.__QUILLMOOR__`;
// its presence is what tells a page that it runs inside the shell. Commands
// answer with JSON and fail with an error string. The shell's own commands keep
// their names exactly (`distribution`, `version_interface`); platform commands
// are named `group:operation` (`app:version`, `window:hide`).

export interface PontQuillmoor {
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    readonly __QUILLMOOR__?: Readonly<PontQuillmoor>;
  }
}

// Read once, at load: the shell's object is there before any page script, so
// one showing up later would come from a page script, not from the shell.
const pont: Readonly<PontQuillmoor> | undefined =
  typeof window === 'undefined' ? undefined : window.__QUILLMOOR__;

export function dansLaCoquille(): boolean {
  return pont !== undefined;
}

// The answer is whatever JSON the shell sends back: `T` is the caller's word
// for its shape, not a check. A refusal keeps the shell's error string as is.
export function invoquer<T = unknown>(commande: string, args?: object): Promise<T> {
  if (pont === undefined) {
    return Promise.reject(new Error(`« ${commande} » n'existe que dans l'application`));
  }
  const reponse = args === undefined ? pont.invoke(commande) : pont.invoke(commande, args);
  return reponse as Promise<T>;
}

// Outside the shell no event ever comes: the returned unlisten does nothing.
export function ecouter(
  evenement: string,
  gestionnaire: (charge: unknown) => void,
): Promise<() => void> {
  if (pont === undefined) return Promise.resolve(() => {});
  return pont.listen(evenement, gestionnaire);
}

// Text of a rejection: the shell rejects with a string, the page with Errors.
export function texteErreur(erreur: unknown): string {
  if (typeof erreur === 'string') return erreur;
  if (erreur instanceof Error) return erreur.message;
  return JSON.stringify(erreur) ?? String(erreur);
}

// A non-empty string answer, or undefined for a refusal or any other answer.
async function texteDe(commande: string): Promise<string | undefined> {
  try {
    const reponse = await invoquer(commande);
    return typeof reponse === 'string' && reponse !== '' ? reponse : undefined;
  } catch {
    return undefined;
  }
}

const DISTRIBUTION_PAR_DEFAUT = 'site';
let distributionDeLaPage: Promise<string> | undefined;

// How this copy of the application was distributed. Asked once per page:
// the first answer, the "site" fallback included, serves every later call.
export function distribution(): Promise<string> {
  distributionDeLaPage ??= pont === undefined
    ? Promise.resolve(DISTRIBUTION_PAR_DEFAUT)
    : texteDe('distribution').then((d) => d ?? DISTRIBUTION_PAR_DEFAUT);
  return distributionDeLaPage;
}

// Version of the pages being shown; the application's own version when the
// shell cannot tell, and the empty string outside the shell.
export async function versionInterface(): Promise<string> {
  if (pont === undefined) return '';
  return (await texteDe('version_interface')) ?? (await texteDe('app:version')) ?? '';
}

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
  // The service origin the shell works with (see config.ts).
  readonly origine?: string;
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

// ---- wrappers of the shell's own commands

// Commands whose outcome the page never waits for: nothing outside the shell,
// failures dropped.
function signaler(commande: string, args?: object): void {
  if (pont === undefined) return;
  invoquer(commande, args).catch(() => undefined);
}

export const gardeArmer = (armee: boolean): void => signaler('garde_armer', { armee });
export const interfacePrete = (): void => signaler('interface_prete');
export const connexionEnCours = (enCours: boolean): void => signaler('connexion_en_cours', { enCours });
export const installationPageEnCours = (enCours: boolean): void =>
  signaler('installation_page_en_cours', { enCours });
export const quitterEntendu = (): void => signaler('quitter_entendu');
export const langueDesMenus = (langue: string): void => signaler('langue_des_menus', { langue });

export interface StatutDiscord {
  actif: boolean;
  details: string | null;
  etat: string | null;
  boutons: [string, string][];
}
export const statutDiscord = (statut: StatutDiscord): void => signaler('statut_discord', statut);

// The stored sign-in token; null outside the shell and whenever it cannot be read.
export async function lireLeJeton(): Promise<string | null> {
  if (pont === undefined) return null;
  try {
    const jeton = await invoquer('token_get');
    return typeof jeton === 'string' && jeton !== '' ? jeton : null;
  } catch {
    return null;
  }
}

// Why the shell could not use the credential store the last time it tried, or
// null; the store itself is not asked again.
export async function panneDuTrousseau(): Promise<string | null> {
  if (pont === undefined) return null;
  try {
    const raison = await invoquer('trousseau_en_panne');
    return typeof raison === 'string' && raison !== '' ? raison : null;
  } catch {
    return null;
  }
}

// Both reach the caller with the store's error: a token that was not stored
// must not look stored.
export async function enregistrerLeJeton(jeton: string): Promise<void> {
  if (pont === undefined) return;
  await invoquer('token_set', { token: jeton });
}
export async function effacerLeJeton(): Promise<void> {
  if (pont === undefined) return;
  await invoquer('token_clear');
}

export async function obstacleDeMaj(): Promise<string | null> {
  if (pont === undefined) return null;
  try {
    const obstacle = await invoquer('update_obstacle');
    return typeof obstacle === 'string' && obstacle !== '' ? obstacle : null;
  } catch {
    return null;
  }
}

export async function demarrageCache(): Promise<boolean> {
  if (pont === undefined) return false;
  try {
    return (await invoquer('demarrage_cache')) === true;
  } catch {
    return false;
  }
}

// Called even outside the shell, where they fail: the settings screen shows why.
export const demarrageActif = (): Promise<boolean> => invoquer<boolean>('demarrage_actif');
export const reglerDemarrage = (actif: boolean): Promise<boolean> =>
  invoquer<boolean>('regler_demarrage', { actif });
export const notifier = (titre: string, corps: string): Promise<unknown> =>
  invoquer('notifier', { titre, corps });

// The window geometry of the screen about to show: "entree" for the sign-in
// screens, anything else for the dashboard.
export function fenetre(mode: 'entree' | 'principale'): Promise<void> {
  if (pont === undefined) return Promise.resolve();
  return invoquer(mode === 'entree' ? 'fenetre_entree' : 'fenetre_principale').then(
    () => undefined,
    () => undefined,
  );
}

export function finDuLancement(): Promise<void> {
  if (pont === undefined) return Promise.resolve();
  return invoquer('fin_du_lancement').then(
    () => undefined,
    () => undefined,
  );
}

// Ends the process with status 0.
export function sortir(): Promise<void> {
  if (pont === undefined) return Promise.resolve();
  return invoquer('process:exit', { code: 0 }).then(
    () => undefined,
    () => undefined,
  );
}

// The quit request through the shell's guard; when the shell cannot take it,
// the page leaves by itself.
export async function quitter(): Promise<void> {
  if (pont === undefined) return;
  try {
    await invoquer('quitter');
  } catch {
    await sortir();
  }
}

export async function ouvrirUrl(url: string): Promise<void> {
  if (pont === undefined) {
    window.open(url, '_blank', 'noopener');
    return;
  }
  await invoquer('opener:open_url', { url });
}

// Un-minimise, show, focus: each step on its own, failures dropped.
export async function ramenerLaFenetre(): Promise<void> {
  if (pont === undefined) return;
  for (const commande of ['window:unminimize', 'window:show', 'window:set_focus']) {
    await invoquer(commande).catch(() => undefined);
  }
}

// Links of the application's scheme. The shell emits new ones under this name;
// the second name is accepted as well so that a rename on either side cannot
// silently drop sign-in links (the used-code list keeps duplicates harmless).
export const EVENEMENTS_DES_LIENS = ['deep-link:new-url', 'deep-link://new-url'] as const;

function listeDeLiens(charge: unknown): string[] {
  if (typeof charge === 'string') return [charge];
  return Array.isArray(charge) ? charge.filter((l): l is string => typeof l === 'string') : [];
}

// Replays the links of the current launch, then reports new ones. Listening
// starts first so that a link arriving during the replay is not lost; it is
// held back until the replay is done, to keep the order.
export async function ecouterLesLiens(gestionnaire: (liens: string[]) => void): Promise<() => void> {
  if (pont === undefined) return () => {};
  let rejoue = false;
  const enAttente: string[][] = [];
  const recevoir = (charge: unknown) => {
    const liens = listeDeLiens(charge);
    if (liens.length === 0) return;
    if (rejoue) gestionnaire(liens);
    else enAttente.push(liens);
  };
  const arrets = await Promise.all(EVENEMENTS_DES_LIENS.map((e) => ecouter(e, recevoir).catch(() => () => {})));
  const actuels = await invoquer('deep-link:get_current').catch(() => []);
  rejoue = true;
  const premiers = listeDeLiens(actuels);
  if (premiers.length > 0) gestionnaire(premiers);
  for (const liens of enAttente.splice(0)) gestionnaire(liens);
  return () => arrets.forEach((arret) => arret());
}

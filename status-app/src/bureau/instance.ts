// The desktop session's controllers, wired to the real shell and service.

import { ORIGINE_DU_SERVICE } from '../config';
import { Magasin } from '../commun/magasin';
import {
  CLE_DE_LA_LANGUE,
  CLE_DU_RECHARGEMENT,
  langueActuelle,
  reglerLaLangue,
  type Langue,
} from '../commun/langue';
import { arreterLaSurveillance } from '../alertes/etat';
import { get, post, put, reglerLaFinDeSession, reglerLeJeton } from '../pont/api';
import {
  connexionEnCours,
  demarrageCache,
  effacerLeJeton,
  enregistrerLeJeton,
  fenetre,
  finDuLancement,
  langueDesMenus,
  lireLeJeton,
  ouvrirUrl,
  panneDuTrousseau,
  ramenerLaFenetre,
} from '../pont/shell';
import { Porte, Tableau } from '../ecrans/differes';
import { Appairage, plateformeDe } from './appairage';
import { suivreLaConnexionEnCours } from './drapeau';
import { ConnexionParNavigateur } from './navigateur';
import { Session, type Phase } from './session';

// The test build's self-check is the only caller of the launch protocol there:
// the end-to-end tests read its lines in a fixed order.
const LANCEMENT_PAR_L_AUTOTEST = import.meta.env.MODE === 'test';

function lireEtOublierLeRechargement(): boolean {
  try {
    const oui = sessionStorage.getItem(CLE_DU_RECHARGEMENT) !== null;
    sessionStorage.removeItem(CLE_DU_RECHARGEMENT);
    return oui;
  } catch {
    return false;
  }
}

export const langue = new Magasin<Langue>(langueActuelle());

// Whether an account was ever signed in on this computer: the sign-in screen
// welcomes a newcomer, and welcomes back someone who was here before.
const CLE_DU_COMPTE_CONNU = 'quillmoor.compte.connu';
export function dejaVenu(): boolean {
  try {
    return localStorage.getItem(CLE_DU_COMPTE_CONNU) === '1';
  } catch {
    return false;
  }
}
export function marquerLaVenue(): void {
  try {
    localStorage.setItem(CLE_DU_COMPTE_CONNU, '1');
  } catch {
    // A newcomer once more at the next launch, nothing worse.
  }
}

let choisieALaPorte: Langue | null = null;
// The sign-in screen's own switch: no account to tell yet, no reload needed.
export function choisirLaLangueALaPorte(l: Langue): void {
  choisieALaPorte = l;
  changerLaLangue(l, false);
}

export function changerLaLangue(l: Langue, recharger: boolean): void {
  try {
    localStorage.setItem(CLE_DE_LA_LANGUE, l);
  } catch {
    // This page load only.
  }
  reglerLaLangue(l);
  langueDesMenus(l);
  if (recharger) {
    try {
      sessionStorage.setItem(CLE_DU_RECHARGEMENT, '1');
    } catch {
      // The start sound may play once more.
    }
    location.reload();
    return;
  }
  langue.set(l);
}

const attendre = (ms: number) => new Promise<void>((fin) => setTimeout(fin, ms));

function jouerLeSon(): void {
  const son = new Audio('/demarrage.wav');
  son.volume = 0.5;
  son.play().catch(() => undefined); // autoplay may be refused: the launch goes on
}

// The screens fetched apart from the page's first script (the others come with it).
const ECRANS_A_PART: Partial<Record<Phase, { precharger(): Promise<void> }>> = { porte: Porte, connecte: Tableau };

export const session = new Session({
  demarrageCache,
  lireLeJeton,
  panneDuTrousseau,
  enregistrerLeJeton,
  effacerLeJeton,
  fenetre: LANCEMENT_PAR_L_AUTOTEST ? () => undefined : fenetre,
  finDuLancement: LANCEMENT_PAR_L_AUTOTEST ? () => undefined : finDuLancement,
  langueDesMenus,
  ramenerLaFenetre,
  api: { get, post, put, reglerLeJeton, reglerLaFinDeSession },
  langueChoisieALaPorte: () => choisieALaPorte,
  ecranPret: (phase) => ECRANS_A_PART[phase]?.precharger() ?? Promise.resolve(),
  depuisLeChargement: () => performance.now(),
  maintenant: () => Date.now(),
  attendre,
  jouerLeSon,
  rechargeePourLangue: lireEtOublierLeRechargement(),
  langue: langueActuelle,
  appliquerLaLangue: changerLaLangue,
  viderLeCache: arreterLaSurveillance,
  journal: (...m) => console.error(...m),
});

const terminer = (jeton: string, compte: Parameters<Session['terminerUneConnexion']>[1]) =>
  session.terminerUneConnexion(jeton, compte);

export const navigateur = new ConnexionParNavigateur({
  origine: ORIGINE_DU_SERVICE,
  ouvrirUrl,
  post,
  connecte: () => session.phase === 'connecte',
  terminer,
  stockage: sessionStorage,
});

const mouvementReduit = () => matchMedia('(prefers-reduced-motion: reduce)').matches;
// Each ring redraws after the previous one, 180 ms per ring.
export const DUREE_PAR_ANNEAU_MS = 180;

export const telephone = new Appairage({
  post,
  maintenant: () => Date.now(),
  attendre,
  terminer,
  plateforme: plateformeDe(navigator.userAgent),
  dureeDuDessin: (anneaux) => (mouvementReduit() ? 0 : anneaux.length * DUREE_PAR_ANNEAU_MS),
});

// `connexion_en_cours` follows the browser wait, the exchange and the phone
// panel, and goes back to false when the door goes away.
suivreLaConnexionEnCours(session, navigateur, telephone, connexionEnCours);

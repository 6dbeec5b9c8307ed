// The page's composition root: every controller is built here, once, over the
// real shell, service and browser, and handed to the screens through their
// context. Nothing else in the pages builds a controller.

import { creerLEtatDesAlertes } from './alertes/etat';
import { Bureau } from './bureau/instance';
import type { Phase } from './bureau/session';
import { ORIGINE_DU_SERVICE } from './config';
import type { Controleurs } from './ecrans/controleurs';
import { Porte, Tableau } from './ecrans/differes';
import { creerLaMajAuLancement } from './maj/lancement';
import { creerLaMajDeLaPage } from './maj/page';
import { get, post, put, reglerLaFinDeSession, reglerLaPorteDesModifications, reglerLeJeton, texteDeLErreur } from './pont/api';
import {
  connexionEnCours,
  demarrageCache,
  distribution,
  ecouter,
  effacerLeJeton,
  enregistrerLeJeton,
  fenetre,
  finDuLancement,
  gardeArmer,
  installationPageEnCours,
  invoquer,
  langueDesMenus,
  lireLeJeton,
  notifier,
  obstacleDeMaj,
  ouvrirUrl,
  panneDuTrousseau,
  quitterEntendu,
  ramenerLaFenetre,
  sortir,
  statutDiscord,
} from './pont/shell';
import { creerLEtatDeLaPresence } from './presence/etat';
import { creerLaGarde } from './quitter/garde';

const attendre = (ms: number) => new Promise<void>((fin) => setTimeout(fin, ms));
const maintenant = () => Date.now();
const rien = () => undefined;
// The test build's self-check is the only caller of the launch protocol there:
// the end-to-end tests read its lines in a fixed order.
const LANCEMENT_PAR_L_AUTOTEST = import.meta.env.MODE === 'test';

function jouerLeSon(): void {
  const son = new Audio('/demarrage.wav');
  son.volume = 0.5;
  son.play().catch(() => undefined); // autoplay may be refused: the launch goes on
}

// Null where the page may not use it.
function stockageLocal(): Storage | null {
  try {
    return localStorage;
  } catch {
    return null;
  }
}

// The screens fetched apart from the page's first script (the others come with it).
const ECRANS_A_PART: Partial<Record<Phase, { precharger(): Promise<void> }>> = { porte: Porte, connecte: Tableau };

export function composer(): Controleurs {
  const alertes = creerLEtatDesAlertes({
    get,
    texteDeLErreur,
    notifier: notifier,
    stockage: stockageLocal,
    document,
    maintenant,
  });

  const bureau = new Bureau({
    coquille: {
      demarrageCache,
      lireLeJeton,
      panneDuTrousseau,
      enregistrerLeJeton,
      effacerLeJeton,
      fenetre: LANCEMENT_PAR_L_AUTOTEST ? rien : fenetre,
      finDuLancement: LANCEMENT_PAR_L_AUTOTEST ? rien : finDuLancement,
      langueDesMenus,
      ramenerLaFenetre,
      connexionEnCours,
      ouvrirUrl,
    },
    api: { get, post, put, reglerLeJeton, reglerLaFinDeSession },
    origine: ORIGINE_DU_SERVICE,
    ecranPret: (phase) => ECRANS_A_PART[phase]?.precharger() ?? Promise.resolve(),
    viderLeCache: alertes.arreterLaSurveillance,
    stockageLocal: () => localStorage,
    stockageDeSession: () => sessionStorage,
    recharger: () => location.reload(),
    jouerLeSon,
    depuisLeChargement: () => performance.now(),
    maintenant,
    attendre,
    mouvementReduit: () => matchMedia('(prefers-reduced-motion: reduce)').matches,
    agentUtilisateur: navigator.userAgent,
    journal: (...m) => console.error(...m),
  });

  const lancement = creerLaMajAuLancement({ ecouter: ecouter, invoquer: invoquer });

  const maj = creerLaMajDeLaPage({
    invoquer: invoquer,
    ecouter: ecouter,
    notifier: notifier,
    distribution: distribution,
    obstacleDeMaj: obstacleDeMaj,
    installationPageEnCours: installationPageEnCours,
    reglerLaPorteDesModifications,
    majDuLancementEnCours: lancement.majDuLancementEnCours,
    estVisible: () => document.visibilityState === 'visible',
    surFocus: (f) => window.addEventListener('focus', f),
    stockage: () => localStorage,
    maintenant,
  });

  const presence = creerLEtatDeLaPresence({ statutDiscord: statutDiscord, stockage: stockageLocal });

  const garde = creerLaGarde({
    gardeArmer: gardeArmer,
    quitterEntendu: quitterEntendu,
    sortir: sortir,
  });

  return { bureau, alertes, lancement, maj, presence, garde };
}

// The bot list shared by the dashboard and the alerts, its refresh schedule
// (also while the window sits in the tray) and the alert settings.

import { Magasin } from '../commun/magasin';
import { ECHELLE_DU_TEMPS } from '../config';
import { get, texteDeLErreur } from '../pont/api';
import { notifier } from '../pont/shell';
import { CLE_DES_ALERTES, lireLesAlertes, Surveillance, TEXTES_DES_ALERTES, type Bot, type Notification, type ReglagesDesAlertes } from './surveillance';

// Once a minute; faster on a test build's faster clock.
export const PERIODE_MS = 60_000 / ECHELLE_DU_TEMPS;

export interface BotDuTableau extends Bot {
  partage?: boolean;
  avatar_couleur?: string;
  description?: string;
}

function lireLeStockage(): string | null {
  try {
    return localStorage.getItem(CLE_DES_ALERTES);
  } catch {
    return null;
  }
}

export const reglagesDesAlertes = new Magasin<ReglagesDesAlertes>(lireLesAlertes(lireLeStockage()));
export const listeDesBots = new Magasin<{ bots: BotDuTableau[] | null; erreur: string | null }>({ bots: null, erreur: null });

const envoyer = (liste: Notification[]) => {
  for (const n of liste) notifier(n.titre, n.corps).catch(() => undefined);
};

export function changerLesAlertes(partiel: Partial<ReglagesDesAlertes>): void {
  const avant = reglagesDesAlertes.get();
  const apres = { ...avant, ...partiel };
  let stocke: Record<string, unknown> = {};
  try {
    stocke = JSON.parse(lireLeStockage() ?? '{}') as Record<string, unknown>;
  } catch {
    stocke = {};
  }
  try {
    localStorage.setItem(CLE_DES_ALERTES, JSON.stringify({ ...stocke, ...partiel }));
  } catch {
    // Kept for this page's life only.
  }
  reglagesDesAlertes.set(apres);
  if (!avant.actif && apres.actif) envoyer([TEXTES_DES_ALERTES.activees()]);
}

const surveillance = new Surveillance(60_000 / ECHELLE_DU_TEMPS);
let minuterie: ReturnType<typeof setInterval> | undefined;

export async function rafraichirLesBots(): Promise<void> {
  const reglages = reglagesDesAlertes.get();
  try {
    const { bots } = await get<{ bots: BotDuTableau[] }>('/api/client/bots');
    const maintenant = Date.now();
    listeDesBots.set({ bots, erreur: null });
    envoyer(surveillance.surLesBots(bots, maintenant, reglages));
    envoyer(surveillance.surLeService(true, maintenant, reglages));
  } catch (e) {
    listeDesBots.maj({ erreur: texteDeLErreur(e) });
    envoyer(surveillance.surLeService(false, Date.now(), reglages));
  }
}

const visible = () => document.visibilityState === 'visible';
const surVisibilite = () => {
  if (visible()) void rafraichirLesBots();
};

export function demarrerLaSurveillance(): void {
  arreterLaSurveillance();
  void rafraichirLesBots();
  // Hidden in the tray, only the alerts need the list.
  minuterie = setInterval(() => {
    if (visible() || reglagesDesAlertes.get().actif) void rafraichirLesBots();
  }, PERIODE_MS);
  document.addEventListener('visibilitychange', surVisibilite);
}

export function arreterLaSurveillance(): void {
  if (minuterie !== undefined) clearInterval(minuterie);
  minuterie = undefined;
  document.removeEventListener('visibilitychange', surVisibilite);
  surveillance.oublier();
  listeDesBots.set({ bots: null, erreur: null });
}

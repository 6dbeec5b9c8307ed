// The bot list shared by the dashboard and the alerts, its refresh schedule
// (also while the window sits in the tray) and the alert settings.

import { Magasin } from '../commun/magasin';
import { ECHELLE_DU_TEMPS } from '../config';
import { CLE_DES_ALERTES, lireLesAlertes, Surveillance, TEXTES_DES_ALERTES, type Bot, type Notification, type ReglagesDesAlertes } from './surveillance';

// Once a minute; faster on a test build's faster clock.
export const PERIODE_MS = 60_000 / ECHELLE_DU_TEMPS;

export interface BotDuTableau extends Bot {
  partage?: boolean;
  avatar_couleur?: string;
  description?: string;
}

export interface DependancesDesAlertes {
  get<T>(chemin: string): Promise<T>;
  texteDeLErreur(e: unknown): string;
  notifier(titre: string, corps: string): Promise<unknown>;
  // The page's local storage, or null where it cannot be reached.
  stockage(): Pick<Storage, 'getItem' | 'setItem'> | null;
  document: Pick<Document, 'visibilityState' | 'addEventListener' | 'removeEventListener'>;
  maintenant(): number;
}

export function creerLEtatDesAlertes({ get, texteDeLErreur, notifier, stockage, document, maintenant }: DependancesDesAlertes) {
  const lireLeStockage = (): string | null => {
    try {
      return stockage()?.getItem(CLE_DES_ALERTES) ?? null;
    } catch {
      return null;
    }
  };
  const reglagesDesAlertes = new Magasin<ReglagesDesAlertes>(lireLesAlertes(lireLeStockage()));
  const listeDesBots = new Magasin<{ bots: BotDuTableau[] | null; erreur: string | null }>({ bots: null, erreur: null });
  const surveillance = new Surveillance(PERIODE_MS);
  let minuterie: ReturnType<typeof setInterval> | undefined;

  const envoyer = (liste: Notification[]) => {
    for (const n of liste) notifier(n.titre, n.corps).catch(() => undefined);
  };

  function changerLesAlertes(partiel: Partial<ReglagesDesAlertes>): void {
    const avant = reglagesDesAlertes.get();
    const apres = { ...avant, ...partiel };
    let stocke: Record<string, unknown> = {};
    try {
      stocke = JSON.parse(lireLeStockage() ?? '{}') as Record<string, unknown>;
    } catch {
      stocke = {};
    }
    try {
      stockage()?.setItem(CLE_DES_ALERTES, JSON.stringify({ ...stocke, ...partiel }));
    } catch {
      // Kept for this page's life only.
    }
    reglagesDesAlertes.set(apres);
    if (!avant.actif && apres.actif) envoyer([TEXTES_DES_ALERTES.activees()]);
  }

  async function rafraichirLesBots(): Promise<void> {
    const reglages = reglagesDesAlertes.get();
    try {
      const { bots } = await get<{ bots: BotDuTableau[] }>('/api/client/bots');
      const instant = maintenant();
      listeDesBots.set({ bots, erreur: null });
      envoyer(surveillance.surLesBots(bots, instant, reglages));
      envoyer(surveillance.surLeService(true, instant, reglages));
    } catch (e) {
      listeDesBots.maj({ erreur: texteDeLErreur(e) });
      envoyer(surveillance.surLeService(false, maintenant(), reglages));
    }
  }

  const visible = () => document.visibilityState === 'visible';
  const surVisibilite = () => {
    if (visible()) void rafraichirLesBots();
  };

  function demarrerLaSurveillance(): void {
    arreterLaSurveillance();
    void rafraichirLesBots();
    // Hidden in the tray, only the alerts need the list.
    minuterie = setInterval(() => {
      if (visible() || reglagesDesAlertes.get().actif) void rafraichirLesBots();
    }, PERIODE_MS);
    document.addEventListener('visibilitychange', surVisibilite);
  }

  function arreterLaSurveillance(): void {
    if (minuterie !== undefined) clearInterval(minuterie);
    minuterie = undefined;
    document.removeEventListener('visibilitychange', surVisibilite);
    surveillance.oublier();
    listeDesBots.set({ bots: null, erreur: null });
  }

  return { reglagesDesAlertes, listeDesBots, changerLesAlertes, rafraichirLesBots, demarrerLaSurveillance, arreterLaSurveillance };
}

export type EtatDesAlertes = ReturnType<typeof creerLEtatDesAlertes>;

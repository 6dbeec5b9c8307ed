// Presence settings and the dashboard's location, held for the page's life;
// every change resends the status to the shell.

import { Magasin } from '../commun/magasin';
import type { StatutDiscord } from '../pont/shell';
import { CLE_DU_STATUT, lireLesReglages, statutPour, type Emplacement, type ReglagesDuStatut } from './statut';

export interface DependancesDeLaPresence {
  statutDiscord(statut: StatutDiscord): void;
  // The page's local storage, or null where it cannot be reached.
  stockage(): Pick<Storage, 'getItem' | 'setItem'> | null;
}

export function creerLEtatDeLaPresence({ statutDiscord, stockage }: DependancesDeLaPresence) {
  let stocke: string | null = null;
  try {
    stocke = stockage()?.getItem(CLE_DU_STATUT) ?? null;
  } catch {
    stocke = null;
  }
  const reglages = new Magasin<ReglagesDuStatut>(lireLesReglages(stocke));
  let emplacement: Emplacement | null = null;
  let dernierEnvoi = '';

  function envoyer(): void {
    const statut = statutPour(emplacement, reglages.get());
    // The dashboard reports its location on every render path; the shell only
    // needs to hear about real changes.
    const cle = JSON.stringify(statut);
    if (cle === dernierEnvoi) return;
    dernierEnvoi = cle;
    statutDiscord(statut);
  }

  function changerLeStatut(partiel: Partial<ReglagesDuStatut>): void {
    const nouveaux = { ...reglages.get(), ...partiel };
    try {
      stockage()?.setItem(CLE_DU_STATUT, JSON.stringify(nouveaux));
    } catch {
      // Kept for this page's life only.
    }
    reglages.set(nouveaux);
    envoyer();
  }

  function reglerLEmplacement(nouveau: Emplacement | null): void {
    emplacement = nouveau;
    envoyer();
  }

  // Once when the pages load, with no location.
  function envoyerLeStatutInitial(): void {
    dernierEnvoi = '';
    envoyer();
  }

  return { reglages, changerLeStatut, reglerLEmplacement, envoyerLeStatutInitial };
}

export type EtatDeLaPresence = ReturnType<typeof creerLEtatDeLaPresence>;

// Presence settings and the dashboard's location, held for the page's life;
// every change resends the status to the shell.

import { statutDiscord } from '../pont/shell';
import { CLE_DU_STATUT, lireLesReglages, statutPour, type Emplacement, type ReglagesDuStatut } from './statut';

function lireLeStockage(): string | null {
  try {
    return localStorage.getItem(CLE_DU_STATUT);
  } catch {
    return null;
  }
}

let reglages: ReglagesDuStatut = lireLesReglages(lireLeStockage());
let emplacement: Emplacement | null = null;
let dernierEnvoi = '';
const abonnes = new Set<(r: ReglagesDuStatut) => void>();

function envoyer(): void {
  const statut = statutPour(emplacement, reglages);
  // The dashboard reports its location on every render path; the shell only
  // needs to hear about real changes.
  const cle = JSON.stringify(statut);
  if (cle === dernierEnvoi) return;
  dernierEnvoi = cle;
  statutDiscord(statut);
}

export const reglagesDuStatut = (): ReglagesDuStatut => reglages;

export function changerLeStatut(partiel: Partial<ReglagesDuStatut>): void {
  reglages = { ...reglages, ...partiel };
  try {
    localStorage.setItem(CLE_DU_STATUT, JSON.stringify(reglages));
  } catch {
    // Kept for this page's life only.
  }
  abonnes.forEach((f) => f(reglages));
  envoyer();
}

export function suivreLeStatut(f: (r: ReglagesDuStatut) => void): () => void {
  abonnes.add(f);
  return () => abonnes.delete(f);
}

export function reglerLEmplacement(nouveau: Emplacement | null): void {
  emplacement = nouveau;
  envoyer();
}

// Once when the pages load, with no location.
export function envoyerLeStatutInitial(): void {
  dernierEnvoi = '';
  envoyer();
}

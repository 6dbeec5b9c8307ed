// The controllers the screens draw and drive, handed down by the composition
// root: a screen takes them from this context, never from a module of its own.

import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { EtatDesAlertes } from '../alertes/etat';
import type { Bureau } from '../bureau/instance';
import type { MajAuLancement } from '../maj/lancement';
import type { MajDeLaPage } from '../maj/page';
import type { EtatDeLaPresence } from '../presence/etat';
import type { GardeDesModifications } from '../quitter/garde';

export interface Controleurs {
  bureau: Bureau;
  alertes: EtatDesAlertes;
  lancement: MajAuLancement;
  maj: MajDeLaPage;
  presence: EtatDeLaPresence;
  garde: GardeDesModifications;
}

export const ContexteDesControleurs = createContext<Controleurs | null>(null);

export function useControleurs(): Controleurs {
  const c = useContext(ContexteDesControleurs);
  if (c === null) throw new Error('[pages] écran dessiné hors de la racine de composition');
  return c;
}

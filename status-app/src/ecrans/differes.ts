// The screens and overlays, each fetched as a script of its own: the page's
// first script holds the start-up, the controllers and what every screen
// shares, and the door or the dashboard comes as one more script, fetched as
// soon as the start-up's own questions have left.

import { paresseux } from './paresseux';

export const Porte = paresseux(() => import('./Porte').then((m) => m.Porte));
export const Tableau = paresseux(() => import('./Tableau').then((m) => m.Tableau));
export const FicheDuBot = paresseux(() => import('./FicheDuBot').then((m) => m.FicheDuBot));
export const Reglages = paresseux(() => import('./Reglages').then((m) => m.Reglages));
export const MajDuLancement = paresseux(() => import('./Superpositions').then((m) => m.MajDuLancement));
export const DialogueQuitter = paresseux(() => import('./Superpositions').then((m) => m.DialogueQuitter));
export const Support = paresseux(() => import('./Support').then((m) => m.Support));
export const OffreDeMaj = paresseux(() => import('./OffreDeMaj').then((m) => m.OffreDeMaj));
export const PanneauTelephone = paresseux(() => import('./PanneauTelephone').then((m) => m.PanneauTelephone));
// Shown only when the browser cannot be started (fetched with the others all the same).
export const AdresseACopier = paresseux(() => import('./AdresseACopier').then((m) => m.AdresseACopier));

const TOUS = [Porte, Tableau, FicheDuBot, Reglages, MajDuLancement, DialogueQuitter, PanneauTelephone, Support, OffreDeMaj, AdresseACopier];

// Fetched before they are needed, so that none of them shows up a frame late.
export function prechargerLesEcrans(): Promise<void> {
  return Promise.all(TOUS.map((e) => e.precharger())).then(() => undefined);
}

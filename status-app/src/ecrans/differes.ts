// The screens and overlays, each fetched as a script of its own: the page's
// first script holds the start-up, the controllers and what every screen
// shares, and the door or the dashboard comes as one more script, fetched as
// soon as the start-up's own questions have left. The screens drawn inside the
// door or the dashboard are declared apart (`interieurs`), so that no screen
// imports this file back.

import { INTERIEURS } from './interieurs';
import { paresseux } from './paresseux';

export const Porte = paresseux(() => import('./Porte').then((m) => m.Porte));
export const Tableau = paresseux(() => import('./Tableau').then((m) => m.Tableau));
export const MajDuLancement = paresseux(() => import('./Superpositions').then((m) => m.MajDuLancement));
export const DialogueQuitter = paresseux(() => import('./Superpositions').then((m) => m.DialogueQuitter));

const TOUS = [Porte, Tableau, MajDuLancement, DialogueQuitter, ...INTERIEURS];

// Fetched before they are needed, so that none of them shows up a frame late.
export function prechargerLesEcrans(): Promise<void> {
  return Promise.all(TOUS.map((e) => e.precharger())).then(() => undefined);
}

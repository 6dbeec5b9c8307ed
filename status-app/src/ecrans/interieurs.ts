// The screens drawn inside the door or the dashboard, each fetched as a script
// of its own (and preloaded with the others, see `differes`).

import { paresseux } from './paresseux';

export const FicheDuBot = paresseux(() => import('./FicheDuBot').then((m) => m.FicheDuBot));
export const Reglages = paresseux(() => import('./Reglages').then((m) => m.Reglages));
export const Support = paresseux(() => import('./Support').then((m) => m.Support));
export const OffreDeMaj = paresseux(() => import('./OffreDeMaj').then((m) => m.OffreDeMaj));
export const PanneauTelephone = paresseux(() => import('./PanneauTelephone').then((m) => m.PanneauTelephone));
// Shown only when the browser cannot be started (fetched with the others all the same).
export const AdresseACopier = paresseux(() => import('./AdresseACopier').then((m) => m.AdresseACopier));

export const INTERIEURS = [FicheDuBot, Reglages, PanneauTelephone, Support, OffreDeMaj, AdresseACopier];

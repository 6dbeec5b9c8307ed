// Interface language: "fr" or "en", kept in the page's persistent storage.
// French texts are the keys; English ones come from the table below.

export type Langue = 'fr' | 'en';
export const CLE_DE_LA_LANGUE = 'quillmoor.langue';
export const CLE_DU_RECHARGEMENT = 'quillmoor.langue.rechargee';

function lire(stockage: Storage | undefined, cle: string): string | null {
  try {
    return stockage?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

export function langueInitiale(
  stockage: Storage | undefined = globalThis.localStorage,
  navigateur: string = globalThis.navigator?.language ?? 'fr',
): Langue {
  const gardee = lire(stockage, CLE_DE_LA_LANGUE);
  if (gardee === 'fr' || gardee === 'en') return gardee;
  return navigateur.toLowerCase().startsWith('fr') ? 'fr' : 'en';
}

// Screen readers pick their voice from <html lang>: it follows the language shown.
// Outside a page (a worker, a test's stand-in document) there may be no root element.
export function marquerLeDocument(l: Langue, doc: { documentElement?: { lang: string } | null } | undefined = globalThis.document): void {
  if (doc?.documentElement) doc.documentElement.lang = l;
}

let langue: Langue = langueInitiale();
marquerLeDocument(langue);

export const langueActuelle = (): Langue => langue;
export function reglerLaLangue(l: Langue): void {
  langue = l;
  marquerLeDocument(l);
}

import { ANGLAIS } from './anglais';

// A screen fetched apart brings its own English texts.
export function ajouterDeLAnglais(table: Record<string, string>): void {
  Object.assign(ANGLAIS, table);
}

// "{}" marks are filled in order.
export function t(francais: string, ...valeurs: (string | number)[]): string {
  const modele = langue === 'en' ? (ANGLAIS[francais] ?? francais) : francais;
  let i = 0;
  return modele.replace(/\{\}/g, () => String(valeurs[i++] ?? ''));
}

// French plural: the singular below 2 in absolute value; English: exactly 1.
export function pluriel(n: number, singulier: string, plurielle: string): string {
  const seul = langue === 'en' ? Math.abs(n) === 1 : Math.abs(n) < 2;
  return seul ? singulier : plurielle;
}


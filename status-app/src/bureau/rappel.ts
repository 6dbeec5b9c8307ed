// The sign-in code coming back from the browser: by a brenvik:// link or pasted
// by the user, and the list of codes already used in this window's session.

// The link carries back the attempt's `state`, which the sign-in request gave
// the service: a code minted for another attempt (the challenge is in the
// browser's command line, which other local users can read) does not pass.
const LIEN_DE_RAPPEL = /^brenvik:\/\/auth\/callback\?code=([A-Za-z0-9_.%-]+)&state=([A-Za-z0-9_-]{22})$/;
const FORME_DU_CODE = /^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/;

function decoder(texte: string): string | null {
  try {
    return decodeURIComponent(texte);
  } catch {
    return null;
  }
}

export interface Rappel {
  code: string;
  etat: string;
}

// The decoded code of a sign-in callback link and its state, or null for any other link.
export function rappelDuLien(lien: string): Rappel | null {
  const m = LIEN_DE_RAPPEL.exec(lien);
  if (m === null) return null;
  const code = decoder(m[1]!);
  return code !== null && FORME_DU_CODE.test(code) ? { code, etat: m[2]! } : null;
}

export const LONGUEUR_MIN_DU_CODE_COLLE = 21;

// What the user pasted: the whole callback address or the code alone.
export function codeColle(texte: string): string | null {
  const net = texte.trim();
  if (net.length < LONGUEUR_MIN_DU_CODE_COLLE) return null;
  const code = /[?&]code=([^&#\s]*)/.exec(net)?.[1] ?? net;
  return decoder(code) ?? code;
}

const CLE_DES_CODES = 'quillmoor.bureau.codes';
const CODES_GARDES = 5;

function codesUtilises(stockage: Storage): string[] {
  try {
    const liste: unknown = JSON.parse(stockage.getItem(CLE_DES_CODES) ?? '[]');
    return Array.isArray(liste) ? liste.filter((c): c is string => typeof c === 'string') : [];
  } catch {
    return [];
  }
}

// True the first time a code is seen (it is then remembered), false after.
export function premiereFois(code: string, stockage: Storage = sessionStorage): boolean {
  const codes = codesUtilises(stockage);
  if (codes.includes(code)) return false;
  codes.push(code);
  try {
    stockage.setItem(CLE_DES_CODES, JSON.stringify(codes.slice(-CODES_GARDES)));
  } catch {
    // A full storage only loses the duplicate protection across a reload.
  }
  return true;
}

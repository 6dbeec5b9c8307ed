// Deployment values, fixed when the pages are built (see .env).

const ORIGINE_CONSTRUITE: string = import.meta.env.VITE_QUILLMOOR_ORIGINE ?? 'https://brenvik.fr';

// The origin the shell works with, handed in its bridge object, wins over the
// built-in one: a test build of the shell may be pointed at a service of its
// own, and the pages must then talk to the same one.
export function origineDuService(pont: unknown, construite: string): string {
  if (typeof pont !== 'object' || pont === null) return construite;
  const origine = (pont as { origine?: unknown }).origine;
  return typeof origine === 'string' && origine !== '' ? origine : construite;
}

export const ORIGINE_DU_SERVICE: string = origineDuService(
  typeof window === 'undefined' ? undefined : window.__QUILLMOOR__,
  ORIGINE_CONSTRUITE,
);

export const INVITATION_DISCORD: string =
  import.meta.env.VITE_QUILLMOOR_INVITATION ?? 'https://discord.com/invite/quillmoor';

// How many times faster than real time the alert watch runs: test builds set
// it so that an end-to-end run sees a one-minute threshold in a second. Anything
// but a finite number above zero means real time.
export function lireLEchelleDuTemps(texte: string | undefined): number {
  const valeur = Number(texte);
  return texte !== undefined && texte.trim() !== '' && Number.isFinite(valeur) && valeur > 0 ? valeur : 1;
}

export const ECHELLE_DU_TEMPS: number = lireLEchelleDuTemps(import.meta.env.VITE_QUILLMOOR_ECHELLE_DU_TEMPS);

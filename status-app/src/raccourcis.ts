// The application's own keys, as a desktop program has them: Ctrl+Q quits
// (through the quit guard), Ctrl+W closes the window (it stays in the tray),
// Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the pages, the zoom kept for the
// next launch.

export type Raccourci = 'quitter' | 'fermer' | 'agrandir' | 'reduire' | 'zoom-normal';

export function raccourci(e: Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'metaKey' | 'shiftKey' | 'key' | 'code'>): Raccourci | null {
  if (!e.ctrlKey || e.altKey || e.metaKey) return null;
  const touche = e.key.toLowerCase();
  // Zoom keys come with or without Shift, on the main keys or the keypad.
  if (touche === '+' || touche === '=' || e.code === 'NumpadAdd') return 'agrandir';
  if (touche === '-' || touche === '_' || e.code === 'NumpadSubtract') return 'reduire';
  if (touche === '0' || e.code === 'Numpad0' || e.code === 'Digit0') return 'zoom-normal';
  if (e.shiftKey) return null; // Ctrl+Shift+Q and Ctrl+Shift+W are not these
  if (touche === 'q') return 'quitter';
  if (touche === 'w') return 'fermer';
  return null;
}

export const CLE_DU_ZOOM = 'quillmoor.zoom';
export const NIVEAUX_DE_ZOOM = [0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2] as const;

// The level one step away, held to the ends of the scale; an unknown level
// (a stored value from elsewhere) starts again from the nearest one.
export function zoomSuivant(actuel: number, sens: 'agrandir' | 'reduire' | 'zoom-normal'): number {
  if (sens === 'zoom-normal') return 1;
  let i = 0;
  for (let j = 1; j < NIVEAUX_DE_ZOOM.length; j++) {
    if (Math.abs(NIVEAUX_DE_ZOOM[j]! - actuel) < Math.abs(NIVEAUX_DE_ZOOM[i]! - actuel)) i = j;
  }
  const k = Math.min(NIVEAUX_DE_ZOOM.length - 1, Math.max(0, i + (sens === 'agrandir' ? 1 : -1)));
  return NIVEAUX_DE_ZOOM[k]!;
}

// A stored level, only when it is one of the scale's.
export function zoomGarde(texte: string | null): number {
  const n = Number(texte);
  return (NIVEAUX_DE_ZOOM as readonly number[]).includes(n) ? n : 1;
}

// The application's keys on the window, fetched once the first screen is up.
import { invoquer, quitter } from './pont/shell';
import { CLE_DU_ZOOM, raccourci, zoomGarde, zoomSuivant } from './raccourcis';

function lireLeZoom(): number {
  try {
    return zoomGarde(localStorage.getItem(CLE_DU_ZOOM));
  } catch {
    return 1;
  }
}

const appliquer = (niveau: number) => document.documentElement.style.setProperty('zoom', String(niveau));

// Also gives back the zoom the user left, while the window still loads hidden
// behind the launch splash.
export function brancherLesTouches(): () => void {
  appliquer(lireLeZoom());
  const sur = (e: KeyboardEvent) => {
    const r = raccourci(e);
    if (r === null) return;
    e.preventDefault();
    if (r === 'quitter') void quitter();
    else if (r === 'fermer') invoquer('window:hide').catch(() => undefined);
    else {
      const niveau = zoomSuivant(lireLeZoom(), r);
      appliquer(niveau);
      try {
        localStorage.setItem(CLE_DU_ZOOM, String(niveau));
      } catch {
        // Kept for this page load only.
      }
    }
  };
  window.addEventListener('keydown', sur);
  return () => window.removeEventListener('keydown', sur);
}

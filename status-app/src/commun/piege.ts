// Keyboard focus for modal dialogs: focus moves in when one opens, Tab and
// Shift+Tab cycle inside it, Escape answers it when that makes sense, and
// focus goes back where it was when it closes.

import { useEffect, useRef } from 'preact/hooks';

const FOCALISABLES = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focalisables(racine: Element): HTMLElement[] {
  return [...racine.querySelectorAll<HTMLElement>(FOCALISABLES)].filter((e) => e.getClientRects().length > 0);
}

// The next element Tab (or Shift+Tab) reaches inside the dialog, wrapping at
// both ends; the dialog itself when it holds nothing to focus.
export function suivant<T>(elements: T[], actuel: T | null, arriere: boolean): T | null {
  if (elements.length === 0) return null;
  const i = actuel === null ? -1 : elements.indexOf(actuel);
  if (i === -1) return arriere ? elements[elements.length - 1]! : elements[0]!;
  return elements[(i + (arriere ? -1 : 1) + elements.length) % elements.length]!;
}

// Where focus was outside any modal dialog, last: opening one makes the screen
// behind it inert, which drops focus before the dialog could note it.
let dernierFocus: HTMLElement | null = null;
if (typeof document !== 'undefined') {
  document.addEventListener('focusin', (e) => {
    if (e.target instanceof HTMLElement && e.target.closest('[aria-modal="true"]') === null) dernierFocus = e.target;
  });
}

function rendreLeFocus(cible: HTMLElement | null): void {
  if (cible === null) return;
  cible.focus();
  // Still inert when the dialog goes first: once more after this render.
  if (document.activeElement !== cible) setTimeout(() => cible.isConnected && cible.focus());
}

export function usePiegeDuFocus<T extends HTMLElement>(echap?: () => void, premier?: string) {
  const ref = useRef<T>(null);
  const echapCourant = useRef(echap);
  echapCourant.current = echap;

  useEffect(() => {
    const dialogue = ref.current;
    if (dialogue === null) return;
    const avant = dernierFocus;
    const cible = (premier !== undefined ? dialogue.querySelector<HTMLElement>(premier) : null) ?? focalisables(dialogue)[0] ?? dialogue;
    cible.focus();
    const surTouche = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && echapCourant.current !== undefined) {
        e.preventDefault();
        e.stopPropagation();
        echapCourant.current();
        return;
      }
      if (e.key !== 'Tab') return;
      e.preventDefault();
      const actif = document.activeElement instanceof HTMLElement && dialogue.contains(document.activeElement) ? document.activeElement : null;
      (suivant(focalisables(dialogue), actif, e.shiftKey) ?? dialogue).focus();
    };
    // Capture: the dialog answers before anything behind it.
    document.addEventListener('keydown', surTouche, true);
    return () => {
      document.removeEventListener('keydown', surTouche, true);
      if (avant?.isConnected === true) rendreLeFocus(avant);
    };
  }, []);
  return ref;
}

// A new screen takes the focus on its heading, so that a screen reader says
// where the user now is and Tab goes on from there. The screen's code may
// still be on its way: the heading is looked for at each frame, a few seconds
// at most.
const ESSAIS_MAX = 300;

export function focaliserLeTitre(selecteur = '#contenu h1, #contenu h2'): () => void {
  let essais = 0;
  let image = 0;
  const essayer = () => {
    const titre = document.querySelector<HTMLElement>(selecteur);
    if (titre === null) {
      if (essais++ < ESSAIS_MAX) image = requestAnimationFrame(essayer);
      return;
    }
    if (!titre.hasAttribute('tabindex')) titre.tabIndex = -1;
    titre.focus();
  };
  essayer();
  return () => cancelAnimationFrame(image);
}

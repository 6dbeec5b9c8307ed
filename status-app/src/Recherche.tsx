import { useEffect, useRef, useState } from 'preact/hooks';
import { estCtrlF } from './clavier';
import { pluriel, t } from './commun/langue';

const SURLIGNAGE = 'recherche';

// Ranges of every case-insensitive occurrence of `texte` inside `zone`.
function occurrences(zone: Element, texte: string): Range[] {
  const cherche = texte.toLocaleLowerCase('fr');
  const plages: Range[] = [];
  if (cherche === '') return plages;
  const parcours = document.createTreeWalker(zone, NodeFilter.SHOW_TEXT);
  for (let noeud = parcours.nextNode(); noeud !== null; noeud = parcours.nextNode()) {
    const contenu = (noeud.textContent ?? '').toLocaleLowerCase('fr');
    for (let i = contenu.indexOf(cherche); i !== -1; i = contenu.indexOf(cherche, i + cherche.length)) {
      const plage = document.createRange();
      plage.setStart(noeud, i);
      plage.setEnd(noeud, i + cherche.length);
      plages.push(plage);
    }
  }
  return plages;
}

function surligner(plages: Range[]): void {
  if (typeof CSS === 'undefined' || !('highlights' in CSS)) return;
  if (plages.length === 0) CSS.highlights.delete(SURLIGNAGE);
  else CSS.highlights.set(SURLIGNAGE, new Highlight(...plages));
}

// In-page search opened by Ctrl+F; Escape closes it.
export function Recherche({ zone }: { zone: string }) {
  const [ouverte, setOuverte] = useState(false);
  const [demandes, setDemandes] = useState(0);
  const [texte, setTexte] = useState('');
  const [trouvees, setTrouvees] = useState(0);
  const champ = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const surTouche = (e: KeyboardEvent) => {
      if (!estCtrlF(e)) return;
      e.preventDefault();
      setOuverte(true);
      setDemandes((n) => n + 1);
    };
    window.addEventListener('keydown', surTouche);
    return () => window.removeEventListener('keydown', surTouche);
  }, []);

  useEffect(() => {
    if (!ouverte) return;
    champ.current?.focus();
    champ.current?.select();
  }, [ouverte, demandes]);

  useEffect(() => {
    const racine = document.getElementById(zone);
    const plages = ouverte && racine !== null ? occurrences(racine, texte) : [];
    surligner(plages);
    setTrouvees(plages.length);
    plages[0]?.startContainer.parentElement?.scrollIntoView({ block: 'nearest' });
  }, [ouverte, texte, zone]);

  if (!ouverte) return null;
  return (
    <div class="barre-recherche" role="search" aria-label={t('Rechercher dans la page')}>
      <input
        id="recherche"
        ref={champ}
        type="search"
        placeholder={t('Rechercher dans la page')}
        aria-label={t('Rechercher dans la page')}
        autocomplete="off"
        value={texte}
        onInput={(e) => setTexte(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') setOuverte(false);
        }}
      />
      <span class="compte-recherche" aria-live="polite">
        {texte === '' ? '' : trouvees === 0 ? t('Aucun résultat') : t(pluriel(trouvees, '{} résultat', '{} résultats'), trouvees)}
      </span>
    </div>
  );
}

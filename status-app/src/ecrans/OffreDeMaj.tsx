// A release, in the dashboard's header: named in words, its notes a click
// away, and the install button with them. A copy that cannot install it names
// the release and the way to get it. Fetched apart: most launches have none.
import { useRef, useState } from 'preact/hooks';
import { ajouterDeLAnglais, t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { useControleurs } from './controleurs';
import './offre-de-maj.css';

ajouterDeLAnglais({
  'Mise à jour {}': 'Update {}',
  'Cette version n’a pas de notes.': 'This release has no notes.',
  'Nouveautés de la {}': 'What is new in {}',
});

export function OffreDeMaj() {
  const { etatDeLaMaj, installer } = useControleurs().maj;
  const maj = useMagasin(etatDeLaMaj);
  const [ouvert, setOuvert] = useState(false);
  const bouton = useRef<HTMLButtonElement>(null);
  if (maj.disponible === null) return null;
  const { version, body } = maj.disponible;
  const classe = maj.obligatoire ? 'icone-maj obligatoire' : 'icone-maj';
  if (maj.obstacle !== null) {
    // This copy cannot install it: the release is named, with the way to get it.
    return (
      <p class="obstacle-maj">
        <span class={classe} aria-hidden="true">
          ↓
        </span>
        <span>
          <strong>{t('Quillmoor {} est disponible', version)}</strong>
          <small>{t(maj.obstacle)}</small>
        </span>
      </p>
    );
  }
  const notes = body?.trim() ?? '';
  return (
    <div
      class="offre-maj"
      onKeyDown={(e) => {
        if (e.key !== 'Escape' || !ouvert) return;
        e.stopPropagation();
        setOuvert(false);
        bouton.current?.focus();
      }}
    >
      <button ref={bouton} class={`${classe} avec-texte`} aria-expanded={ouvert} aria-controls="notes-de-maj" onClick={() => setOuvert(!ouvert)}>
        <span aria-hidden="true">↓</span>
        {t('Mise à jour {}', version)}
      </button>
      {ouvert && (
        <div class="notes-de-maj" id="notes-de-maj" role="region" aria-labelledby="titre-notes-de-maj">
          <h2 id="titre-notes-de-maj">{t('Nouveautés de la {}', version)}</h2>
          {notes === '' ? <p class="doux">{t('Cette version n’a pas de notes.')}</p> : <p class="notes">{notes}</p>}
          <button class="bouton principal" onClick={() => void installer()}>
            {t('Installer Quillmoor {}', version)}
          </button>
        </div>
      )}
    </div>
  );
}

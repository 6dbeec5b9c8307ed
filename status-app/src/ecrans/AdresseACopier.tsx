import { useState } from 'preact/hooks';
import { ajouterDeLAnglais, t } from '../commun/langue';
import './adresse-a-copier.css';

ajouterDeLAnglais({
  'Ouvrez cette adresse dans votre navigateur :': 'Open this address in your browser:',
  'Copier l’adresse': 'Copy the address',
  'Adresse copiée': 'Address copied',
});

// The browser could not be started: the address to open by hand, selectable
// and copied on request.
export function AdresseACopier({ adresse }: { adresse: string }) {
  const [copiee, setCopiee] = useState(false);
  return (
    <div class="adresse-a-copier">
      <label class="champ">
        <span>{t('Ouvrez cette adresse dans votre navigateur :')}</span>
        <input id="adresse-de-connexion" type="text" readOnly value={adresse} onFocus={(e) => e.currentTarget.select()} />
      </label>
      <button
        class="bouton"
        type="button"
        onClick={() =>
          void navigator.clipboard?.writeText(adresse).then(
            () => setCopiee(true),
            () => document.querySelector<HTMLInputElement>('#adresse-de-connexion')?.select(),
          )
        }
      >
        {copiee ? t('Adresse copiée') : t('Copier l’adresse')}
      </button>
    </div>
  );
}

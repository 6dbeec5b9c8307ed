// The phone sign-in's panel: the ring code and each step after it. Fetched
// apart from the door's first screen, ahead of the first click.
import { useEffect } from 'preact/hooks';
import { t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { TEXTES_DU_TELEPHONE } from '../bureau/appairage';
import { useControleurs } from './controleurs';
import { Anneaux } from './Anneaux';
import { focaliserLeTitre } from './titre';

export function PanneauTelephone() {
  const { telephone } = useControleurs().bureau;
  const e = useMagasin(telephone.etat);
  // The panel is a screen of its own: its heading takes the focus; Escape
  // cancels the pairing (not while the sign-in completes).
  useEffect(() => focaliserLeTitre('.panneau-telephone h2'), []);
  useEffect(() => {
    const touche = (k: KeyboardEvent) => {
      if (k.key !== 'Escape' || k.defaultPrevented || telephone.etat.get().etape === 'finalisation') return;
      k.preventDefault();
      telephone.annuler();
    };
    window.addEventListener('keydown', touche);
    return () => window.removeEventListener('keydown', touche);
  }, []);
  return (
    <div class="panneau-telephone">
      {e.etape === 'chargement' && <p class="attente-douce">{t('Création du code…')}</p>}
      {(e.etape === 'code' || e.etape === 'lu') && (
        <>
          <h2>{t(TEXTES_DU_TELEPHONE.titre)}</h2>
          <Anneaux anneaux={e.anneaux} anime={e.etape === 'lu'} />
        </>
      )}
      {e.etape === 'confirmer' && (
        <div class="etape-telephone">
          <span class="icone-telephone" aria-hidden="true" />
          <h2>{t(TEXTES_DU_TELEPHONE.confirmer)}</h2>
        </div>
      )}
      {e.etape === 'nombre' && (
        <div class="etape-telephone">
          <h2>{t(TEXTES_DU_TELEPHONE.nombre)}</h2>
          <p class="nombre" id="nombre">
            {e.nombre}
          </p>
        </div>
      )}
      {e.etape === 'finalisation' && <p class="attente-douce">{t(TEXTES_DU_TELEPHONE.connexion)}</p>}
      {e.etape === 'fini' && (
        <div class="etape-telephone">
          <p class="erreur" role="alert">
            {t(e.message ?? '')}
          </p>
          <button class="bouton principal" onClick={() => telephone.recommencer()}>
            {t('Nouveau code')}
          </button>
        </div>
      )}
      {e.etape !== 'finalisation' && (
        <button class="bouton lien" onClick={() => telephone.annuler()}>
          {t('Annuler')}
        </button>
      )}
    </div>
  );
}

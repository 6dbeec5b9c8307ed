import { t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { echecDuLancement, majDuLancement, texteDeLEtape } from '../maj/lancement';
import { etatDeLaMaj } from '../maj/page';
import { dialogue, repondreAuDialogue, TEXTES_DU_DIALOGUE } from '../quitter/garde';

// The shell installs an update at launch: the whole window waits.
export function MajDuLancement() {
  const e = useMagasin(majDuLancement);
  const echec = useMagasin(echecDuLancement);
  const page = useMagasin(etatDeLaMaj).installation;
  if (echec !== null) {
    return (
      <div class="voile" role="alertdialog" aria-labelledby="titre-echec">
        <div class="dialogue">
          <h2 id="titre-echec">{t('La version {} n’a pas été installée', echec)}</h2>
          <p>{t('Quillmoor continue dans sa version actuelle.')}</p>
          <div class="rangee fin">
            <button class="bouton principal" onClick={() => echecDuLancement.set(null)}>
              {t('Compris')}
            </button>
          </div>
        </div>
      </div>
    );
  }
  let titre: string | null = null;
  let detail: string | null = null;
  if (e !== null && e.etape !== 'echec') ({ titre, detail } = texteDeLEtape(e));
  else if (page !== null) {
    titre = { recherche: 'Recherche de la mise à jour…', telechargement: 'Téléchargement…', installation: 'Installation…', redemarrage: 'Redémarrage…' }[page.phase];
    detail = page.pourcent === null ? null : `${page.pourcent} %`;
  }
  if (titre === null) return null;
  return (
    <div class="voile opaque" role="status" id="maj-en-cours">
      <img src="/marque.svg" alt="" width="72" height="72" class="pulse" />
      <h2>{t(titre)}</h2>
      {detail !== null && <p class="pourcent">{detail}</p>}
    </div>
  );
}

export function DialogueQuitter() {
  const m = useMagasin(dialogue);
  if (m === null) return null;
  return (
    <div class="voile" role="alertdialog" aria-labelledby="titre-quitter" aria-describedby="texte-quitter">
      <div class="dialogue">
        <h2 id="titre-quitter">{TEXTES_DU_DIALOGUE.titre(m.nom)}</h2>
        <p id="texte-quitter">{TEXTES_DU_DIALOGUE.texte}</p>
        <div class="rangee fin">
          <button class="bouton lien" onClick={() => void repondreAuDialogue('rester')}>
            {TEXTES_DU_DIALOGUE.rester}
          </button>
          <button class="bouton" onClick={() => void repondreAuDialogue('abandonner')}>
            {TEXTES_DU_DIALOGUE.abandonner}
          </button>
          <button class="bouton principal" onClick={() => void repondreAuDialogue('enregistrer')}>
            {TEXTES_DU_DIALOGUE.enregistrer}
          </button>
        </div>
      </div>
    </div>
  );
}

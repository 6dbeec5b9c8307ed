import { ajouterDeLAnglais, t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { usePiegeDuFocus } from '../commun/piege';
import { texteDeLEtape, type MajAuLancement } from '../maj/lancement';
import type { MajDeLaPage } from '../maj/page';
import { TEXTES_DU_DIALOGUE } from '../quitter/garde';
import { useControleurs } from './controleurs';
import { ANGLAIS_DES_SUPERPOSITIONS } from './anglais-des-superpositions';
import './superpositions.css';

ajouterDeLAnglais(ANGLAIS_DES_SUPERPOSITIONS);

function EchecDuLancement({ version }: { version: string }) {
  const { lancement } = useControleurs();
  const fermer = () => lancement.echecDuLancement.set(null);
  const ref = usePiegeDuFocus<HTMLDivElement>(fermer);
  return (
    <div class="voile" role="alertdialog" aria-modal="true" aria-labelledby="titre-echec" aria-describedby="texte-echec" ref={ref} tabindex={-1}>
      <div class="dialogue">
        <h2 id="titre-echec">{t('La version {} n’a pas été installée', version)}</h2>
        <p id="texte-echec">{t('Quillmoor continue dans sa version actuelle.')}</p>
        <div class="rangee fin">
          <button class="bouton principal" onClick={fermer}>
            {t('Compris')}
          </button>
        </div>
      </div>
    </div>
  );
}

// Nothing to answer while the shell installs: focus stays on the overlay, which
// says where the install is.
// A known share shows as a bar with its percentage under it, both centred.
function InstallationEnCours({ titre, detail, pourcent }: { titre: string; detail: string | null; pourcent: number | null }) {
  const ref = usePiegeDuFocus<HTMLDivElement>();
  return (
    <div class="voile opaque" role="dialog" aria-modal="true" aria-labelledby="titre-maj" id="maj-en-cours" ref={ref} tabindex={-1}>
      <img src="/marque.svg" alt="" width="72" height="72" class="pulse" />
      <div role="status" class="etat-de-maj">
        <h2 id="titre-maj">{titre}</h2>
        {pourcent !== null && <progress class="barre-de-maj" max={100} value={pourcent} aria-labelledby="titre-maj" />}
        {detail !== null && <p class="pourcent">{detail}</p>}
      </div>
    </div>
  );
}

function titreDeLInstallation(
  lancement: MajAuLancement,
  maj: MajDeLaPage,
): { titre: string; detail: string | null; pourcent: number | null } | null {
  const e = lancement.majDuLancement.get();
  const page = maj.etatDeLaMaj.get().installation;
  if (e !== null && e.etape !== 'echec') {
    const { titre, detail } = texteDeLEtape(e);
    const pourcent = e.etape === 'telecharge' && e.part !== null ? Math.round(e.part * 100) : null;
    return { titre: e.etape === 'telecharge' ? t('Téléchargement de la {}…', e.version) : t(titre), detail, pourcent };
  }
  if (page === null) return null;
  const titre = { recherche: 'Recherche de la mise à jour…', telechargement: 'Téléchargement…', installation: 'Installation…', redemarrage: 'Redémarrage…' }[page.phase];
  return { titre: t(titre), detail: page.pourcent === null ? null : `${page.pourcent} %`, pourcent: page.pourcent };
}

// The shell installs an update at launch: the whole window waits.
export function MajDuLancement() {
  const { lancement, maj } = useControleurs();
  useMagasin(lancement.majDuLancement);
  useMagasin(maj.etatDeLaMaj);
  const echec = useMagasin(lancement.echecDuLancement);
  if (echec !== null) return <EchecDuLancement version={echec} />;
  const installation = titreDeLInstallation(lancement, maj);
  if (installation === null) return null;
  return <InstallationEnCours titre={installation.titre} detail={installation.detail} pourcent={installation.pourcent} />;
}

function Quitter({ nom }: { nom: string }) {
  const { garde } = useControleurs();
  const repondreAuDialogue = (choix: 'enregistrer' | 'abandonner' | 'rester') => garde.repondreAuDialogue(choix);
  // Escape means "stay": the least surprising answer, and focus starts there too.
  const ref = usePiegeDuFocus<HTMLDivElement>(() => void repondreAuDialogue('rester'), '#quitter-rester');
  return (
    <div class="voile" role="alertdialog" aria-modal="true" aria-labelledby="titre-quitter" aria-describedby="texte-quitter" ref={ref} tabindex={-1}>
      <div class="dialogue">
        <h2 id="titre-quitter">{t('Enregistrer les modifications de « {} » ?', nom)}</h2>
        <p id="texte-quitter">{t(TEXTES_DU_DIALOGUE.texte)}</p>
        <div class="rangee fin">
          <button id="quitter-rester" class="bouton lien" onClick={() => void repondreAuDialogue('rester')}>
            {t(TEXTES_DU_DIALOGUE.rester)}
          </button>
          <button class="bouton" onClick={() => void repondreAuDialogue('abandonner')}>
            {t(TEXTES_DU_DIALOGUE.abandonner)}
          </button>
          <button class="bouton principal" onClick={() => void repondreAuDialogue('enregistrer')}>
            {t(TEXTES_DU_DIALOGUE.enregistrer)}
          </button>
        </div>
      </div>
    </div>
  );
}

export function DialogueQuitter() {
  const m = useMagasin(useControleurs().garde.dialogue);
  return m === null ? null : <Quitter nom={m.nom} />;
}

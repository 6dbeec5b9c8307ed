import { useEffect, useState } from 'preact/hooks';
import '../support/diagnostic.css';
import { t } from '../commun/langue';
import { dansLaCoquille, texteErreur } from '../pont/shell';
import {
  copierLeRapport,
  enregistrerLeRapport,
  lireLeDiagnostic,
  ouvrirLeDossierDuJournal,
  rangeesDuDiagnostic,
  texteDuDiagnostic,
  type RapportDeDiagnostic,
} from '../support/diagnostic';

type Avis = { texte: string; erreur: boolean } | null;

// The settings' diagnostic: what the shell knows of this copy of the program,
// to read, copy or save for the support, with the journal's folder a click away.
export function Diagnostic() {
  const [rapport, setRapport] = useState<RapportDeDiagnostic | null | undefined>(undefined);
  const [erreur, setErreur] = useState<string | null>(null);
  const [avis, setAvis] = useState<Avis>(null);
  useEffect(() => {
    if (!dansLaCoquille()) return;
    lireLeDiagnostic().then(setRapport, (e: unknown) => setErreur(texteErreur(e)));
  }, []);
  if (!dansLaCoquille()) return null;

  const rangees = rapport ? rangeesDuDiagnostic(rapport) : [];
  const agir = (action: () => Promise<string | null>) => {
    setAvis(null);
    action().then(
      (texte) => setAvis(texte === null ? null : { texte, erreur: false }),
      (e: unknown) => setAvis({ texte: texteErreur(e), erreur: true }),
    );
  };
  const texte = () => texteDuDiagnostic(rangees, new Date());
  return (
    <section class="bloc-reglages diagnostic" aria-labelledby="titre-diagnostic">
      <h2 id="titre-diagnostic">{t('Diagnostic')}</h2>
      <p class="doux">{t('Ce que l’application sait d’elle-même, à transmettre au support avec son journal.')}</p>
      {rapport === undefined && erreur === null && <p class="doux">{t('Chargement…')}</p>}
      {erreur !== null && (
        <p class="erreur" role="alert">
          {erreur}
        </p>
      )}
      {rapport === null && <p class="doux">{t('Diagnostic indisponible.')}</p>}
      {rapport && (
        <dl class="rangees-diagnostic">
          {rangees.map((r) => (
            <div key={r.titre}>
              <dt>{r.titre}</dt>
              {r.valeurs.map((v, i) => (
                <dd key={i}>{v}</dd>
              ))}
            </div>
          ))}
        </dl>
      )}
      <div class="rangee">
        <button
          class="bouton principal"
          disabled={!rapport}
          onClick={() => agir(() => copierLeRapport(texte()).then(() => t('Rapport copié, avec les dernières lignes du journal.')))}
        >
          {t('Copier le rapport')}
        </button>
        <button
          class="bouton"
          disabled={!rapport}
          onClick={() => agir(() => enregistrerLeRapport(texte()).then((ecrit) => (ecrit ? t('Rapport enregistré.') : null)))}
        >
          {t('Enregistrer le rapport…')}
        </button>
        <button class="bouton lien" onClick={() => agir(() => ouvrirLeDossierDuJournal().then(() => null))}>
          {t('Ouvrir le dossier du journal')}
        </button>
      </div>
      {avis !== null && (
        <p class={avis.erreur ? 'erreur' : 'doux'} role={avis.erreur ? 'alert' : 'status'}>
          {avis.texte}
        </p>
      )}
    </section>
  );
}

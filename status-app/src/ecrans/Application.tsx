import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { ecouter, ecouterLesLiens, interfacePrete } from '../pont/shell';
import { Recherche } from '../Recherche';
import { useControleurs, type Controleurs } from './controleurs';
import { DialogueQuitter, MajDuLancement, Porte, prechargerLesEcrans, Tableau } from './differes';
import { focaliserLeTitre } from './titre';

// An overlay is up: the launch install or its failure, the page's own install, the quit dialog.
const superpositionOuverte = ({ lancement, garde, maj }: Controleurs): boolean =>
  lancement.echecDuLancement.get() !== null ||
  garde.dialogue.get() !== null ||
  lancement.majDuLancementEnCours() ||
  maj.etatDeLaMaj.get().installation !== null;

function Injoignable() {
  const { session } = useControleurs().bureau;
  return (
    <div class="porte injoignable">
      <main class="porte-carte seule" id="contenu">
        <img src="/marque.svg" alt="" width="56" height="56" />
        <div role="alert">
          <h1>{t('Quillmoor ne répond pas')}</h1>
          <p class="doux">{t('Vos bots tournent peut-être encore. La page se rouvrira d’elle-même dès que le service répondra.')}</p>
        </div>
        <button class="bouton principal" onClick={() => void session.demarrer(false)}>
          {t('Réessayer')}
        </button>
      </main>
    </div>
  );
}

export function Application() {
  const controleurs = useControleurs();
  const { bureau, lancement, garde, maj, presence } = controleurs;
  const { session, navigateur } = bureau;
  const etat = useMagasin(session.etat);
  useMagasin(bureau.langue); // re-render on a language change without reload
  useMagasin(garde.dialogue);
  useMagasin(lancement.echecDuLancement);
  useMagasin(lancement.majDuLancement);
  useMagasin(maj.etatDeLaMaj);
  // Behind a modal overlay nothing can be reached, by keyboard or screen reader.
  const cache = superpositionOuverte(controleurs);

  // The start-up questions leave during the first render, not after its frame:
  // the window loads hidden behind the splash, where no frame comes and an
  // effect would wait for Preact's 35 ms fallback.
  useLayoutEffect(() => {
    const arrets: (() => void)[] = [];
    const garder = (p: Promise<() => void>) => void p.then((a) => arrets.push(a), () => undefined);
    garder(ecouterLesLiens((liens) => navigateur.recevoirDesLiens(liens)));
    garder(ecouter('bureau:quitter', () => garde.surDemandeDeQuitter()));
    garder(lancement.suivreLaMajDuLancement());
    presence.envoyerLeStatutInitial();
    void session.demarrer(true);
    void maj.demarrerLesRecherches();
    // After the start-up's own questions, which have just left.
    const prechargement = setTimeout(() => void prechargerLesEcrans().catch(() => undefined), 0);
    garder(import('../touches').then((m) => m.brancherLesTouches()));
    const focus = () => session.surFocus();
    const enLigne = () => void session.reverifier();
    window.addEventListener('focus', focus);
    window.addEventListener('online', enLigne);
    return () => {
      clearTimeout(prechargement);
      arrets.forEach((a) => a());
      window.removeEventListener('focus', focus);
      window.removeEventListener('online', enLigne);
    };
  }, []);

  // A change of phase (signing in, signing out, a session that ends) moves
  // the focus to the new screen's heading; the first screen keeps the
  // window's own start.
  const premierePhase = useRef<string | null>(null);
  useEffect(() => {
    if (etat.phase === 'demarrage') return;
    if (premierePhase.current === null) {
      premierePhase.current = etat.phase;
      return;
    }
    return focaliserLeTitre();
  }, [etat.phase]);

  // Confirms an interface bundle on trial once a desktop screen is up. The test
  // build leaves it out: its end-to-end run checks a page that never confirms.
  const ecranMonte = etat.phase !== 'demarrage';
  useEffect(() => {
    if (ecranMonte && import.meta.env.MODE !== 'test') interfacePrete();
  }, [ecranMonte]);

  return (
    <>
      <div class="ecran" inert={cache}>
      {etat.phase === 'porte' && <Porte message={etat.message} />}
      {etat.phase === 'connecte' && etat.compte !== null && <Tableau compte={etat.compte} avis={etat.message} />}
      {etat.phase === 'injoignable' && <Injoignable />}
      {etat.phase === 'demarrage' && <div class="demarrage" aria-busy="true" />}
      <Recherche zone="contenu" />
      </div>
      {cache && (
        <>
          <MajDuLancement />
          <DialogueQuitter />
        </>
      )}
    </>
  );
}

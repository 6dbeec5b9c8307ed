import { useEffect, useRef, useState } from 'preact/hooks';
import { ajouterDeLAnglais, langueActuelle, t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { TEXTES_DU_TELEPHONE, type EtatDuTelephone } from '../bureau/appairage';
import { TEXTES_DU_NAVIGATEUR, type EtatDuNavigateur } from '../bureau/navigateur';
import { LONGUEUR_MIN_DU_CODE_COLLE } from '../bureau/rappel';
import { useControleurs } from './controleurs';
import { AdresseACopier, PanneauTelephone } from './interieurs';
import { focaliserLeTitre } from './titre';
import { ANGLAIS_DE_LA_PORTE } from './anglais-de-la-porte';
import './porte.css';

ajouterDeLAnglais(ANGLAIS_DE_LA_PORTE);

// Each name said in its own language, as in the settings (the page redraws
// on a change of language).
function LangueALaPorte() {
  const { bureau } = useControleurs();
  return (
    <div class="segments langue-porte" role="group" aria-label={t('Langue')}>
      {(['fr', 'en'] as const).map((l) => (
        <button key={l} lang={l} aria-pressed={langueActuelle() === l} onClick={() => bureau.choisirLaLangueALaPorte(l)}>
          {l === 'fr' ? 'Français' : 'English'}
        </button>
      ))}
    </div>
  );
}

// A release shown at the door too: signed out, the header's install button is
// not there, and a mandatory release must still be reachable.
function MajALaPorte() {
  const { installer, etatDeLaMaj } = useControleurs().maj;
  const maj = useMagasin(etatDeLaMaj);
  if (maj.disponible === null) return null;
  const version = maj.disponible.version;
  return (
    <div class={maj.obligatoire ? 'maj-porte obligatoire' : 'maj-porte'} role="status">
      <strong>{t('Quillmoor {} est disponible', version)}</strong>
      {maj.obstacle === null ? (
        <button class="bouton principal" onClick={() => void installer()}>
          {t('Installer Quillmoor {}', version)}
        </button>
      ) : (
        <small>{t(maj.obstacle)}</small>
      )}
    </div>
  );
}

// The pasted text is the door's, not the field's: a refused code comes back
// with the error, still there to be corrected.
function CodeAColler({ texte, changer }: { texte: string; changer: (t: string) => void }) {
  const { navigateur } = useControleurs().bureau;
  const pret = texte.trim().length >= LONGUEUR_MIN_DU_CODE_COLLE;
  return (
    <form
      class="code-colle"
      onSubmit={(e) => {
        e.preventDefault();
        navigateur.coller(texte);
      }}
    >
      <input
        id="code-colle"
        type="text"
        autocomplete="off"
        spellcheck={false}
        placeholder={t('Collez le code ou l’adresse')}
        aria-label={t('Code affiché par la page')}
        value={texte}
        onInput={(e) => changer(e.currentTarget.value)}
      />
      <button class="bouton" type="submit" disabled={!pret}>
        {t('Valider')}
      </button>
    </form>
  );
}

function etapeDite(tel: EtatDuTelephone, n: EtatDuNavigateur): string {
  switch (tel.etape) {
    case 'ferme':
      break;
    case 'chargement':
      return t('Création du code…');
    case 'code':
    case 'lu':
      return t(TEXTES_DU_TELEPHONE.titre);
    case 'confirmer':
      return t(TEXTES_DU_TELEPHONE.confirmer);
    case 'nombre':
      return t('Touchez ce nombre sur votre téléphone : {}', tel.nombre ?? '');
    case 'finalisation':
      return t(TEXTES_DU_TELEPHONE.connexion);
    default:
      return '';
  }
  if (n.echange) return t('Connexion…');
  if (n.attente) return t('Terminez dans votre navigateur');
  return '';
}

export function Porte({ message }: { message: string | null }) {
  const { bureau } = useControleurs();
  const { navigateur, telephone } = bureau;
  const n = useMagasin(navigateur.etat);
  const tel = useMagasin(telephone.etat);
  // The door's heading takes the focus back when the phone panel closes.
  const panneau = tel.etape !== 'ferme';
  const panneauOuvert = useRef(false);
  useEffect(() => {
    if (panneau) panneauOuvert.current = true;
    else if (panneauOuvert.current) return focaliserLeTitre('.porte-carte .choix h2, .porte-carte .attente h2');
    return undefined;
  }, [panneau]);
  const [coller, setColler] = useState(false);
  const [colle, setColle] = useState('');
  const erreur = n.erreur ?? message;
  const adresse = n.erreur === TEXTES_DU_NAVIGATEUR.navigateur ? navigateur.adresseDeConnexion : null;
  const champ = coller && <CodeAColler texte={colle} changer={setColle} />;

  let contenu;
  if (tel.etape !== 'ferme') {
    contenu = <PanneauTelephone />;
  } else if (n.echange) {
    contenu = <p class="attente-douce">{t('Connexion…')}</p>;
  } else if (n.attente) {
    contenu = (
      <div class="attente">
        {/* A refused code stops the pulse: nothing is under way until the next try. */}
        {n.erreur === null && <span class="pastille-navigateur" aria-hidden="true" />}
        <h2>{t('Terminez dans votre navigateur')}</h2>
        <p class="doux">{t('Quillmoor reviendra ici dès que vous aurez autorisé l’application.')}</p>
        <div class="rangee">
          <button class="bouton" onClick={() => void navigateur.rouvrir()}>
            {t('Rouvrir la page')}
          </button>
          <button class="bouton lien" onClick={() => navigateur.annuler()}>
            {t('Annuler')}
          </button>
        </div>
        <button class="bouton lien petit" onClick={() => setColler(!coller)}>
          {t('La page affiche un code à recopier ?')}
        </button>
        {champ}
      </div>
    );
  } else {
    contenu = (
      <div class="choix">
        <h2>{bureau.dejaVenu() ? t('Bon retour parmi nous') : t('Bienvenue')}</h2>
        <p class="doux">{t('Connectez-vous pour retrouver vos bots.')}</p>
        <button class="bouton principal large" onClick={() => void navigateur.commencer()}>
          {t('Me connecter')}
        </button>
        <button class="bouton large" onClick={() => telephone.ouvrir()}>
          {t('Me connecter avec mon téléphone')}
        </button>
        <div class="separateur">
          <span>{t('Pas encore de compte ?')}</span>
        </div>
        <button class="bouton lien" onClick={() => void navigateur.commencer(true)}>
          {t('Créer un compte')}
        </button>
        <button class="bouton lien petit" onClick={() => setColler(!coller)}>
          {t('La page affiche un code à recopier ?')}
        </button>
        {champ}
      </div>
    );
  }

  return (
    <div class="porte">
      <aside class="porte-marque">
        <img src="/marque.svg" alt="" width="64" height="64" />
        <h1>Quillmoor</h1>
        <p>{t('Vos bots Discord, hébergés et surveillés.')}</p>
        <ul>
          <li>{t('Démarrez, arrêtez et réglez vos bots')}</li>
          <li>{t('Soyez prévenu dès qu’un bot ne répond plus')}</li>
          <li>{t('Votre activité affichée dans Discord')}</li>
        </ul>
      </aside>
      <main class="porte-carte" id="contenu">
        <MajALaPorte />
        {erreur !== null && tel.etape === 'ferme' && (
          <p class="erreur" role="alert" id="erreur-porte">
            {t(erreur)}
          </p>
        )}
        {/* Screen readers hear each sign-in step as one sentence, not the
            buttons around it; errors speak through their own alert. */}
        <p id="etape-connexion" class="lecteur-seul" aria-live="polite">
          {etapeDite(tel, n)}
        </p>
        {adresse !== null && tel.etape === 'ferme' && <AdresseACopier adresse={adresse} />}
        {contenu}
        {/* Last in reading order: the sign-in comes first. */}
        <LangueALaPorte />
      </main>
    </div>
  );
}

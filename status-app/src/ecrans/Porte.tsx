import { useState } from 'preact/hooks';
import { t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { TEXTES_DU_TELEPHONE } from '../bureau/appairage';
import { LONGUEUR_MIN_DU_CODE_COLLE } from '../bureau/rappel';
import { navigateur, telephone } from '../bureau/instance';
import { Anneaux } from './Anneaux';
import { etatDeLaMaj, installer } from '../maj/page';

function PanneauTelephone() {
  const e = useMagasin(telephone.etat);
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

// A release shown at the door too: signed out, the header's install button is
// not there, and a mandatory release must still be reachable.
function MajALaPorte() {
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

function CodeAColler() {
  const [texte, setTexte] = useState('');
  const pret = texte.trim().length >= LONGUEUR_MIN_DU_CODE_COLLE;
  return (
    <form
      class="code-colle"
      onSubmit={(e) => {
        e.preventDefault();
        if (navigateur.coller(texte)) setTexte('');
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
        onInput={(e) => setTexte(e.currentTarget.value)}
      />
      <button class="bouton" type="submit" disabled={!pret}>
        {t('Valider')}
      </button>
    </form>
  );
}

type EtatTelephone = ReturnType<typeof telephone.etat.get>;
type EtatNavigateur = ReturnType<typeof navigateur.etat.get>;

function etapeDite(tel: EtatTelephone, n: EtatNavigateur): string {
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
  const n = useMagasin(navigateur.etat);
  const tel = useMagasin(telephone.etat);
  const [coller, setColler] = useState(false);
  const erreur = n.erreur ?? message;

  let contenu;
  if (tel.etape !== 'ferme') {
    contenu = <PanneauTelephone />;
  } else if (n.echange) {
    contenu = <p class="attente-douce">{t('Connexion…')}</p>;
  } else if (n.attente) {
    contenu = (
      <div class="attente">
        <span class="pastille-navigateur" aria-hidden="true" />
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
        {coller && <CodeAColler />}
      </div>
    );
  } else {
    contenu = (
      <div class="choix">
        <h2>{t('Bon retour parmi nous')}</h2>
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
        {coller && <CodeAColler />}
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
        {contenu}
      </main>
    </div>
  );
}

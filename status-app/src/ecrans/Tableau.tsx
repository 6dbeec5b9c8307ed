import { useEffect, useRef, useState } from 'preact/hooks';
import { ajouterDeLAnglais, t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import type { Compte } from '../bureau/session';
import { ecouter } from '../pont/shell';
import type { Emplacement } from '../presence/statut';
import { useControleurs } from './controleurs';
import { focaliserLeTitre } from './titre';
import type { Vue } from './FicheDuBot';
import { ListeDesBots } from './Bots';
import { FicheDuBot, OffreDeMaj, Reglages, Support } from './interieurs';
import { ANGLAIS_DU_TABLEAU } from './anglais-du-tableau';

ajouterDeLAnglais(ANGLAIS_DU_TABLEAU);

type Section = 'accueil' | 'support';

// A disclosure, not an ARIA menu: one button that shows or hides the account's
// details; Escape hides them and gives focus back to the button.
function MenuDuCompte({ compte }: { compte: Compte }) {
  const { bureau, garde } = useControleurs();
  const [ouvert, setOuvert] = useState(false);
  const bouton = useRef<HTMLButtonElement>(null);
  return (
    <div
      class="compte"
      onKeyDown={(e) => {
        if (e.key !== 'Escape' || !ouvert) return;
        setOuvert(false);
        bouton.current?.focus();
      }}
    >
      <button ref={bouton} class="bouton-compte" aria-expanded={ouvert} aria-controls="menu-compte" onClick={() => setOuvert(!ouvert)}>
        <span class="avatar petit" aria-hidden="true">
          {compte.nom.slice(0, 1).toUpperCase()}
        </span>
        <span id="nom-du-compte">{compte.nom}</span>
      </button>
      {ouvert && (
        <div class="menu-compte" id="menu-compte">
          {compte.email !== undefined && <p class="doux">{compte.email}</p>}
          <button class="bouton lien" onClick={() => garde.quitterLEcran(() => void bureau.session.seDeconnecter())}>
            {t('Se déconnecter')}
          </button>
        </div>
      )}
    </div>
  );
}

// `avis`: what the session has to tell, e.g. that the sign-in will not be kept.
export function Tableau({ compte, avis }: { compte: Compte; avis?: string | null }) {
  const [section, setSection] = useState<Section>('accueil');
  const [reglages, setReglages] = useState(false);
  const [bot, setBot] = useState<string | null>(null);
  const [vue, setVue] = useState<Vue>('profil');
  const [module, setModule] = useState<string | null>(null);
  const { bureau, alertes, maj: majDeLaPage, garde, presence } = useControleurs();
  const { etatDeLaMaj } = majDeLaPage;
  const quitterLEcran = (aller: () => void) => garde.quitterLEcran(aller);
  const reglerLEmplacement = (e: Emplacement | null) => presence.reglerLEmplacement(e);
  const maj = useMagasin(etatDeLaMaj);
  const { bots } = useMagasin(alertes.listeDesBots);

  useEffect(() => {
    bureau.marquerLaVenue();
    alertes.demarrerLaSurveillance();
    let arret = () => {};
    void ecouter('bureau:ouvrir-bot', (n) => {
      if (typeof n !== 'number' && typeof n !== 'string') return;
      quitterLEcran(() => {
        setReglages(false);
        setSection('accueil');
        setVue('profil');
        setModule(null);
        setBot(String(n));
      });
    }).then((a) => (arret = a));
    return () => {
      arret();
      reglerLEmplacement(null);
    };
  }, []);

  // Opening a sheet, and coming back to the list, show states as they are now,
  // not as the last minute's poll saw them (the first poll starts with the watch).
  const premierAffichage = useRef(true);
  useEffect(() => {
    if (premierAffichage.current) {
      premierAffichage.current = false;
      return;
    }
    void alertes.rafraichirLesBots();
  }, [bot]);

  // A change of screen moves the focus to its heading (not on the first one,
  // where the window has just opened).
  const premierEcran = useRef(true);
  useEffect(() => {
    if (premierEcran.current) {
      premierEcran.current = false;
      return;
    }
    return focaliserLeTitre();
  }, [section, reglages, bot]);

  // Where the user is, for the presence lines.
  const [nomDuModule, setNomDuModule] = useState<string | null>(null);
  const choisi = bots?.find((b) => String(b.id) === bot);
  useEffect(() => {
    if (reglages) return reglerLEmplacement({ section: 'parametres' });
    if (section !== 'accueil' || bot === null) return reglerLEmplacement({ section });
    reglerLEmplacement({
      section: 'accueil',
      bot: {
        nom: choisi === undefined || choisi.partage === true || choisi.nom === '' ? null : choisi.nom,
        vue,
        module: vue === 'modules' ? nomDuModule : null,
      },
    });
  });

  // Every way out of a screen asks first when a module has unsaved changes.
  const aller = (s: Section) =>
    quitterLEcran(() => {
      setReglages(false);
      setSection(s);
      if (s === 'accueil') setBot(null);
    });

  return (
    <div class="tableau">
      <header class="entete">
        <div class="logo">
          <img src="/marque.svg" alt="" width="28" height="28" />
          <span>Quillmoor</span>
        </div>
        <nav class="navigation" aria-label={t('Navigation principale')}>
          <button aria-current={!reglages && section === 'accueil' ? 'page' : undefined} onClick={() => aller('accueil')}>
            {t('Accueil')}
          </button>
          <button aria-current={!reglages && section === 'support' ? 'page' : undefined} onClick={() => aller('support')}>
            {t('Support')}
          </button>
          <button aria-current={reglages ? 'page' : undefined} onClick={() => quitterLEcran(() => setReglages(true))}>
            {t('Réglages')}
          </button>
        </nav>
        <OffreDeMaj />
        <MenuDuCompte compte={compte} />
      </header>
      {maj.message !== null && (
        <p class="bandeau-info" role="status">
          {t(maj.message)}
          <button class="bouton lien petit" aria-label={t('Fermer')} onClick={() => etatDeLaMaj.maj({ message: null })}>
            <span aria-hidden="true">×</span>
          </button>
        </p>
      )}
      <main id="contenu" class="contenu">
        {avis && (
          <p class="doux" role="alert">
            {avis}
          </p>
        )}
        {reglages ? (
          <Reglages />
        ) : section === 'support' ? (
          <Support />
        ) : bot === null ? (
          <ListeDesBots
            ouvrir={(id) => {
              setVue('profil');
              setModule(null);
              setBot(id);
            }}
          />
        ) : (
          <FicheDuBot
            id={bot}
            vue={vue}
            module={module}
            changerVue={(v) =>
              quitterLEcran(() => {
                setVue(v);
                setModule(null);
              })
            }
            choisirModule={(m) => quitterLEcran(() => setModule(m))}
            signalerLeModule={setNomDuModule}
            fermer={() => quitterLEcran(() => setBot(null))}
          />
        )}
      </main>
    </div>
  );
}

import { useEffect, useState } from 'preact/hooks';
import { ajouterDeLAnglais, langueActuelle, t, type Langue } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { minutesDuService } from '../alertes/surveillance';
import { useControleurs } from './controleurs';
import { Diagnostic } from './Diagnostic';
import { get, put, texteDeLErreur } from '../pont/api';
import { demarrageActif, reglerDemarrage, texteErreur, versionInterface } from '../pont/shell';
import { lignesDuStatut, NOMS_DES_FACONS, type Facon, type ReglagesDuStatut } from '../presence/statut';
import { ANGLAIS_DES_REGLAGES } from './anglais-des-reglages';

ajouterDeLAnglais(ANGLAIS_DES_REGLAGES);

function Interrupteur({ id, coche, changer, libelle, aide }: {
  id: string;
  coche: boolean;
  changer: (v: boolean) => void;
  libelle: string;
  aide?: string;
}) {
  return (
    <label class="ligne-reglage" for={id}>
      <span>
        <strong>{libelle}</strong>
        {aide !== undefined && <small>{aide}</small>}
      </span>
      <input id={id} class="bascule" type="checkbox" role="switch" checked={coche} onChange={(e) => changer(e.currentTarget.checked)} />
    </label>
  );
}

function Statut() {
  const { presence } = useControleurs();
  const r = useMagasin(presence.reglages);
  const changerLeStatut = (partiel: Partial<ReglagesDuStatut>) => presence.changerLeStatut(partiel);
  const exemple = { section: 'accueil' as const, bot: { nom: 'Gazette', vue: 'profil', module: null } };
  return (
    <section class="bloc-reglages" aria-labelledby="titre-statut">
      <h2 id="titre-statut">{t('Statut Discord')}</h2>
      <Interrupteur id="statut-actif" coche={r.actif} changer={(actif) => changerLeStatut({ actif })} libelle={t('Afficher le statut')} aide={t('Ce que vous faites dans Quillmoor apparaît sur votre profil Discord.')} />
      <fieldset class="facons" disabled={!r.actif}>
        <legend>{t('Façon de le dire')}</legend>
        {(Object.keys(NOMS_DES_FACONS) as Facon[]).map((f) => (
          <label key={f} class={r.facon === f ? 'facon choisie' : 'facon'}>
            <input type="radio" name="facon" value={f} checked={r.facon === f} onChange={() => changerLeStatut({ facon: f })} />
            <strong>{t(NOMS_DES_FACONS[f])}</strong>
            <small>« {lignesDuStatut(exemple, { ...r, facon: f }).details} »</small>
          </label>
        ))}
      </fieldset>
      <Interrupteur id="statut-nom" coche={r.nomDuBot} changer={(nomDuBot) => changerLeStatut({ nomDuBot })} libelle={t('Montrer le nom du bot')} />
    </section>
  );
}

function Alertes() {
  const { alertes } = useControleurs();
  const { reglagesDesAlertes } = alertes;
  const changerLesAlertes = (partiel: Parameters<typeof alertes.changerLesAlertes>[0]) => alertes.changerLesAlertes(partiel);
  const r = useMagasin(reglagesDesAlertes);
  useEffect(() => {
    // The service's own value wins over the local one.
    get<unknown>('/api/client/alertes').then(
      (s) => {
        const minutes = minutesDuService(s);
        if (minutes !== null && minutes !== reglagesDesAlertes.get().minutes) changerLesAlertes({ minutes });
      },
      () => undefined,
    );
  }, []);
  return (
    <section class="bloc-reglages" aria-labelledby="titre-alertes">
      <h2 id="titre-alertes">{t('Alertes')}</h2>
      <Interrupteur id="alertes-actif" coche={r.actif} changer={(actif) => changerLesAlertes({ actif })} libelle={t('Me prévenir quand un bot ne répond plus')} aide={t('Même quand la fenêtre est rangée dans la zone de notification.')} />
      <label class="ligne-reglage" for="alertes-minutes">
        <span>
          <strong>{t('Délai avant l’alerte')}</strong>
        </span>
        <select
          id="alertes-minutes"
          disabled={!r.actif}
          value={String(r.minutes)}
          onChange={(e) => {
            const minutes = Number(e.currentTarget.value);
            changerLesAlertes({ minutes });
            put('/api/client/alertes', { minutes }).catch(() => undefined);
          }}
        >
          {[...new Set([1, 2, 3, 5, 10, 15, 30, 60, r.minutes])].sort((a, b) => a - b).map((m) => (
            <option key={m} value={String(m)}>
              {m} min
            </option>
          ))}
        </select>
      </label>
    </section>
  );
}

function Demarrage() {
  const [actif, setActif] = useState<boolean | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);
  useEffect(() => {
    demarrageActif().then(setActif, (e: unknown) => setErreur(texteErreur(e)));
  }, []);
  return (
    <section class="bloc-reglages" aria-labelledby="titre-demarrage">
      <h2 id="titre-demarrage">{t('Démarrage')}</h2>
      <Interrupteur
        id="demarrage-actif"
        coche={actif === true}
        changer={(voulu) => {
          setErreur(null);
          reglerDemarrage(voulu).then(setActif, (e: unknown) => setErreur(texteErreur(e)));
        }}
        libelle={t('Lancer Quillmoor avec l’ordinateur')}
      />
      {erreur !== null && (
        <p class="erreur" role="alert">
          {erreur}
        </p>
      )}
    </section>
  );
}

function Langue() {
  const { bureau } = useControleurs();
  const [erreur, setErreur] = useState<string | null>(null);
  const choisir = async (l: Langue) => {
    setErreur(null);
    try {
      await put('/api/account/preferences', { langue: l });
      bureau.changerLaLangue(l, true);
    } catch (e) {
      setErreur(texteDeLErreur(e));
    }
  };
  return (
    <section class="bloc-reglages" aria-labelledby="titre-langue">
      <h2 id="titre-langue">{t('Langue')}</h2>
      {/* Two toggle buttons: each name is said in its own language. */}
      <div class="segments" role="group" aria-labelledby="titre-langue">
        {(['fr', 'en'] as const).map((l) => (
          <button key={l} lang={l} aria-pressed={langueActuelle() === l} onClick={() => void choisir(l)}>
            {l === 'fr' ? 'Français' : 'English'}
          </button>
        ))}
      </div>
      {erreur !== null && (
        <p class="erreur" role="alert">
          {t(erreur)}
        </p>
      )}
    </section>
  );
}

function Version() {
  const { etatDeLaMaj, installer } = useControleurs().maj;
  const maj = useMagasin(etatDeLaMaj);
  const [version, setVersion] = useState('');
  useEffect(() => void versionInterface().then(setVersion), []);
  return (
    <section class="bloc-reglages" aria-labelledby="titre-version">
      <h2 id="titre-version">{t('Application')}</h2>
      <p class="doux">
        {t('Interface')} {version || '—'}
        {maj.disponible !== null && ` · ${t('Version {} disponible', maj.disponible.version)}`}
      </p>
      {maj.disponible !== null &&
        (maj.obstacle === null ? (
          <button class="bouton principal" onClick={() => void installer()}>
            {t('Installer la mise à jour')}
          </button>
        ) : (
          <p class="obstacle-maj">{t(maj.obstacle)}</p>
        ))}
    </section>
  );
}

export function Reglages() {
  return (
    <section class="reglages">
      <header class="titre-section">
        <h1>{t('Réglages')}</h1>
      </header>
      <Statut />
      <Alertes />
      <Demarrage />
      <Langue />
      <Version />
      <Diagnostic />
    </section>
  );
}

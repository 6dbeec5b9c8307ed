import { useEffect, useRef, useState } from 'preact/hooks';
import { ajouterDeLAnglais, t } from '../commun/langue';
import { dateLongue, nombre } from './formats';
import { useMagasin } from '../commun/magasin';
import type { BotDuTableau } from '../alertes/etat';
import { get, post, put, texteDeLErreur } from '../pont/api';
import { useControleurs } from './controleurs';
import { Avatar, etatDuBot } from './Bots';
import './fiche.css';
import { ANGLAIS_DE_LA_FICHE } from './anglais-de-la-fiche';
import { expliquerLErreur } from './causes';

ajouterDeLAnglais(ANGLAIS_DE_LA_FICHE);

interface Module {
  cle: string;
  nom: string;
  description: string;
  actif: boolean;
  message: string;
}
interface Fiche extends BotDuTableau {
  description: string;
  serveurs: number;
  membres: number;
  cree_le: string;
  modules: Module[];
}

export type Vue = 'profil' | 'modules';

// Stopping a live bot is asked twice: a stray Enter on the focused button must
// not take it off its servers. The question takes the focus, on "Annuler".
function Profil({ fiche }: { fiche: Fiche }) {
  const { alertes } = useControleurs();
  const [action, setAction] = useState<string | null>(null);
  const [enCours, setEnCours] = useState(false);
  const [confirmer, setConfirmer] = useState(false);
  const annuler = useRef<HTMLButtonElement>(null);
  const bouton = useRef<HTMLButtonElement>(null);
  // The question takes the focus, and gives it back to the button it replaced.
  const posee = useRef(false);
  useEffect(() => {
    if (confirmer) annuler.current?.focus();
    else if (posee.current) bouton.current?.focus();
    posee.current = confirmer;
  }, [confirmer]);
  const changer = async (verbe: 'demarrer' | 'arreter') => {
    setAction(null);
    setConfirmer(false);
    setEnCours(true);
    try {
      await post(`/api/client/bots/${encodeURIComponent(String(fiche.id))}/${verbe}`, {});
      await alertes.rafraichirLesBots();
    } catch (e) {
      setAction(texteDeLErreur(e));
    } finally {
      setEnCours(false);
    }
  };
  const renoncer = () => setConfirmer(false);
  const nom = fiche.nom === '' ? t('Un bot') : fiche.nom;
  const erreur = fiche.derniere_erreur ? expliquerLErreur(fiche.derniere_erreur) : null;
  return (
    <div class="profil">
      <p class="description">{fiche.description}</p>
      {erreur !== null && (!fiche.demarre || !fiche.en_ligne) && (
        <div class="cause-erreur" role="status">
          <strong>{t(erreur.cause, ...erreur.valeurs)}</strong>
          <p>{t(erreur.conseil)}</p>
        </div>
      )}
      <dl class="chiffres">
        <div>
          <dt>{t('Serveurs')}</dt>
          <dd>{nombre(fiche.serveurs)}</dd>
        </div>
        <div>
          <dt>{t('Membres')}</dt>
          <dd>{nombre(fiche.membres)}</dd>
        </div>
        <div>
          <dt>{t('Créé le')}</dt>
          <dd>{dateLongue(fiche.cree_le)}</dd>
        </div>
      </dl>
      {confirmer ? (
        <div
          class="confirmation"
          role="group"
          aria-labelledby="question-arret"
          onKeyDown={(e) => {
            if (e.key !== 'Escape') return;
            e.stopPropagation();
            renoncer();
          }}
        >
          <p id="question-arret">
            <strong>{t('Arrêter {} ?', nom)}</strong> {t('Il ne répondra plus sur vos serveurs jusqu’à ce que vous le redémarriez.')}
          </p>
          <div class="rangee">
            <button ref={annuler} class="bouton" onClick={renoncer}>
              {t('Annuler')}
            </button>
            <button class="bouton danger" onClick={() => void changer('arreter')}>
              {t('Arrêter le bot')}
            </button>
          </div>
        </div>
      ) : (
        <div class="rangee">
          {fiche.demarre && erreur !== null && !fiche.en_ligne && (
            <button class="bouton principal" disabled={enCours} onClick={() => void changer('demarrer')}>
              {t('Redémarrer')}
            </button>
          )}
          {fiche.demarre ? (
            <button ref={bouton} class="bouton" disabled={enCours} onClick={() => setConfirmer(true)}>
              {t('Arrêter')}
            </button>
          ) : (
            <button ref={bouton} class="bouton principal" disabled={enCours} onClick={() => void changer('demarrer')}>
              {t('Démarrer')}
            </button>
          )}
        </div>
      )}
      {action !== null && (
        <p class="erreur" role="alert">
          {t(action)}
        </p>
      )}
    </div>
  );
}

function ReglageDuModule({ bot, module, surEnregistre }: { bot: string; module: Module; surEnregistre: (m: Module) => void }) {
  const [brouillon, setBrouillon] = useState({ actif: module.actif, message: module.message });
  const [erreur, setErreur] = useState<string | null>(null);
  const [enCours, setEnCours] = useState(false);
  const modifie = brouillon.actif !== module.actif || brouillon.message !== module.message;
  const cle = `module:${bot}:${module.cle}`;
  const { garde } = useControleurs();

  const enregistrer = async (): Promise<boolean> => {
    setEnCours(true);
    setErreur(null);
    try {
      const r = await put<{ module: Module }>(
        `/api/client/bots/${encodeURIComponent(bot)}/modules/${encodeURIComponent(module.cle)}`,
        brouillon,
      );
      surEnregistre(r.module);
      return true;
    } catch (e) {
      setErreur(texteDeLErreur(e));
      return false;
    } finally {
      setEnCours(false);
    }
  };

  useEffect(() => {
    garde.signalerDesModifications(
      cle,
      modifie ? { nom: module.nom, enregistrer, abandonner: () => setBrouillon({ actif: module.actif, message: module.message }) } : null,
    );
  });
  useEffect(() => () => garde.signalerDesModifications(cle, null), [cle]);

  return (
    <form
      class="reglage-module"
      onSubmit={(e) => {
        e.preventDefault();
        void enregistrer();
      }}
    >
      <label class="interrupteur">
        <input
          type="checkbox"
          checked={brouillon.actif}
          onChange={(e) => setBrouillon({ ...brouillon, actif: e.currentTarget.checked })}
        />
        <span>{t('Module activé')}</span>
      </label>
      <label class="champ">
        <span>{t('Message')}</span>
        <textarea
          id={`message-${module.cle}`}
          rows={4}
          value={brouillon.message}
          onInput={(e) => setBrouillon({ ...brouillon, message: e.currentTarget.value })}
        />
      </label>
      {erreur !== null && (
        <p class="erreur" role="alert">
          {t(erreur)}
        </p>
      )}
      <div class="rangee">
        <button class="bouton principal" type="submit" disabled={!modifie || enCours}>
          {t('Enregistrer')}
        </button>
        {modifie && (
          <button class="bouton lien" type="button" onClick={() => setBrouillon({ actif: module.actif, message: module.message })}>
            {t('Annuler les modifications')}
          </button>
        )}
      </div>
    </form>
  );
}

function Modules({ fiche, module, choisir, remplacer }: {
  fiche: Fiche;
  module: string | null;
  choisir: (cle: string | null) => void;
  remplacer: (m: Module) => void;
}) {
  const choisi = fiche.modules.find((m) => m.cle === module) ?? null;
  return (
    <div class="modules">
      <ul class="liste-modules">
        {fiche.modules.map((m) => (
          <li key={m.cle}>
            <button class={m.cle === module ? 'module choisi' : 'module'} aria-expanded={m.cle === module} onClick={() => choisir(m.cle === module ? null : m.cle)}>
              <strong>{m.nom}</strong>
              <span class={m.actif ? 'pastille on' : 'pastille'}>{m.actif ? t('Activé') : t('Désactivé')}</span>
              <small>{m.description}</small>
            </button>
          </li>
        ))}
      </ul>
      {choisi !== null && <ReglageDuModule key={choisi.cle} bot={String(fiche.id)} module={choisi} surEnregistre={remplacer} />}
    </div>
  );
}

const VUES: { vue: Vue; nom: string }[] = [
  { vue: 'profil', nom: 'Profil' },
  { vue: 'modules', nom: 'Modules' },
];

// The ARIA tabs pattern: Tab reaches the selected tab only, the arrows (and
// Home/End) move between tabs and show the one reached.
function Onglets({ vue, changerVue }: { vue: Vue; changerVue: (v: Vue) => void }) {
  const liste = useRef<HTMLDivElement>(null);
  const aller = (i: number) => {
    const cible = VUES[(i + VUES.length) % VUES.length]!;
    changerVue(cible.vue);
    liste.current?.querySelector<HTMLElement>(`#onglet-${cible.vue}`)?.focus();
  };
  return (
    <div
      class="onglets"
      role="tablist"
      ref={liste}
      onKeyDown={(e) => {
        const i = VUES.findIndex((v) => v.vue === vue);
        const cible = { ArrowRight: i + 1, ArrowLeft: i - 1, Home: 0, End: VUES.length - 1 }[e.key];
        if (cible === undefined) return;
        e.preventDefault();
        aller(cible);
      }}
    >
      {VUES.map((v) => (
        <button
          key={v.vue}
          id={`onglet-${v.vue}`}
          role="tab"
          aria-selected={vue === v.vue}
          aria-controls={`panneau-${v.vue}`}
          tabindex={vue === v.vue ? 0 : -1}
          onClick={() => changerVue(v.vue)}
        >
          {t(v.nom)}
        </button>
      ))}
    </div>
  );
}

export function FicheDuBot({ id, vue, module, changerVue, choisirModule, signalerLeModule, fermer }: {
  id: string;
  vue: Vue;
  module: string | null;
  changerVue: (v: Vue) => void;
  choisirModule: (cle: string | null) => void;
  signalerLeModule: (nom: string | null) => void;
  fermer: () => void;
}) {
  const [fiche, setFiche] = useState<Fiche | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);
  const { listeDesBots } = useControleurs().alertes;
  const { bots, erreur: listeEnEchec } = useMagasin(listeDesBots);
  const courant = bots?.find((b) => String(b.id) === id);

  const [essai, setEssai] = useState(0);
  useEffect(() => {
    let actuel = true;
    setFiche(null);
    setErreur(null);
    get<{ bot: Fiche }>(`/api/client/bots/${encodeURIComponent(id)}`).then(
      (r) => actuel && setFiche(r.bot),
      (e: unknown) => actuel && setErreur(texteDeLErreur(e)),
    );
    return () => {
      actuel = false;
    };
  }, [id, essai]);
  // A sheet that failed to load comes back by itself with the service: when
  // the list's next refresh succeeds, or the system says it is online again.
  const liste = useMagasin(listeDesBots);
  useEffect(() => {
    if (erreur !== null && liste.erreur === null && liste.bots !== null) setEssai((n) => n + 1);
  }, [liste]);
  useEffect(() => {
    if (erreur === null) return;
    const reessayer = () => setEssai((n) => n + 1);
    window.addEventListener('online', reessayer);
    return () => window.removeEventListener('online', reessayer);
  }, [erreur]);

  // Escape and Alt+Left go back to the list, unless something nearer took
  // the key (a question, the account menu, the search bar, a dialog).
  useEffect(() => {
    const touche = (e: KeyboardEvent) => {
      const retour = (e.key === 'Escape' && !e.altKey && !e.ctrlKey) || (e.key === 'ArrowLeft' && e.altKey && !e.ctrlKey && !e.shiftKey);
      if (!retour || e.defaultPrevented) return;
      const cible = e.target instanceof Element ? e.target : null;
      if (cible?.closest('.compte, .barre-recherche, .voile, .offre-maj') || document.querySelector('.voile') !== null) return;
      e.preventDefault();
      fermer();
    };
    window.addEventListener('keydown', touche);
    return () => window.removeEventListener('keydown', touche);
  }, [fermer]);

  const nomDuModule = fiche?.modules.find((m) => m.cle === module)?.nom ?? null;
  useEffect(() => signalerLeModule(nomDuModule), [nomDuModule]);

  const vu = fiche === null ? null : { ...fiche, ...courant };
  const e = vu === null ? null : etatDuBot(vu, listeEnEchec !== null);
  return (
    <section class="fiche">
      <button class="bouton lien retour" onClick={fermer}>
        <span aria-hidden="true">←</span> {t('Vos bots')}
      </button>
      {erreur !== null && (
        <div class="echec-fiche">
          <p class="erreur" role="alert">
            {t(erreur)}
          </p>
          <button class="bouton" onClick={() => setEssai((n) => n + 1)}>
            {t('Réessayer')}
          </button>
        </div>
      )}
      {vu !== null && e !== null && (
        <>
          <header class="entete-fiche">
            <Avatar bot={vu} taille={64} />
            <div>
              <h1>{vu.nom === '' ? t('Un bot') : vu.nom}</h1>
              <span class={`etat ${e.classe}`}>
                <i aria-hidden="true" />
                {e.texte}
              </span>
            </div>
          </header>
          <Onglets vue={vue} changerVue={changerVue} />
          <div role="tabpanel" id={`panneau-${vue}`} aria-labelledby={`onglet-${vue}`}>
            {vue === 'profil' ? (
              <Profil fiche={vu} />
            ) : (
              <Modules
                fiche={vu}
                module={module}
                choisir={choisirModule}
                remplacer={(m) => setFiche({ ...vu, modules: vu.modules.map((x) => (x.cle === m.cle ? m : x)) })}
              />
            )}
          </div>
        </>
      )}
    </section>
  );
}

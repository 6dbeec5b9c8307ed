import { useEffect, useRef, useState } from 'preact/hooks';
import { t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import { listeDesBots, rafraichirLesBots, type BotDuTableau } from '../alertes/etat';
import { get, post, put, texteDeLErreur } from '../pont/api';
import { signalerDesModifications } from '../quitter/garde';
import { Avatar, etatDuBot } from './Bots';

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

function Profil({ fiche }: { fiche: Fiche }) {
  const [action, setAction] = useState<string | null>(null);
  const changer = async (verbe: 'demarrer' | 'arreter') => {
    setAction(null);
    try {
      await post(`/api/client/bots/${encodeURIComponent(String(fiche.id))}/${verbe}`, {});
      await rafraichirLesBots();
    } catch (e) {
      setAction(texteDeLErreur(e));
    }
  };
  return (
    <div class="profil">
      <p class="description">{fiche.description}</p>
      <dl class="chiffres">
        <div>
          <dt>{t('Serveurs')}</dt>
          <dd>{fiche.serveurs}</dd>
        </div>
        <div>
          <dt>{t('Membres')}</dt>
          <dd>{fiche.membres.toLocaleString('fr-FR')}</dd>
        </div>
        <div>
          <dt>{t('Créé le')}</dt>
          <dd>{new Date(fiche.cree_le).toLocaleDateString('fr-FR')}</dd>
        </div>
      </dl>
      <div class="rangee">
        {fiche.demarre ? (
          <button class="bouton" onClick={() => void changer('arreter')}>
            {t('Arrêter')}
          </button>
        ) : (
          <button class="bouton principal" onClick={() => void changer('demarrer')}>
            {t('Démarrer')}
          </button>
        )}
      </div>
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
    signalerDesModifications(
      cle,
      modifie ? { nom: module.nom, enregistrer, abandonner: () => setBrouillon({ actif: module.actif, message: module.message }) } : null,
    );
  });
  useEffect(() => () => signalerDesModifications(cle, null), [cle]);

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
  const { bots } = useMagasin(listeDesBots);
  const courant = bots?.find((b) => String(b.id) === id);

  useEffect(() => {
    setFiche(null);
    setErreur(null);
    get<{ bot: Fiche }>(`/api/client/bots/${encodeURIComponent(id)}`).then(
      (r) => setFiche(r.bot),
      (e: unknown) => setErreur(texteDeLErreur(e)),
    );
  }, [id]);

  const nomDuModule = fiche?.modules.find((m) => m.cle === module)?.nom ?? null;
  useEffect(() => signalerLeModule(nomDuModule), [nomDuModule]);

  const vu = fiche === null ? null : { ...fiche, ...courant };
  const e = vu === null ? null : etatDuBot(vu);
  return (
    <section class="fiche">
      <button class="bouton lien retour" onClick={fermer}>
        <span aria-hidden="true">←</span> {t('Vos bots')}
      </button>
      {erreur !== null && (
        <p class="erreur" role="alert">
          {t(erreur)}
        </p>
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

// Where to get help, and what to tell the team: the program's version and
// the interface's, which may come from a downloaded bundle.
import { useEffect, useState } from 'preact/hooks';
import { ajouterDeLAnglais, t } from '../commun/langue';
import { INVITATION_DISCORD } from '../config';
import { invoquer, ouvrirUrl } from '../pont/shell';
import './support.css';

ajouterDeLAnglais({
  'Une question, un souci avec un bot ? L’équipe répond sur le serveur Discord de Quillmoor.':
    "A question, a problem with a bot? The team answers on Quillmoor's Discord server.",
  'Rejoindre le serveur Discord': 'Join the Discord server',
  'Le lien n’a pas pu s’ouvrir : {}': 'The link could not be opened: {}',
  Application: 'Application',
  Programme: 'Program',
  Interface: 'Interface',
  'intégrée au programme': 'built into the program',
  'inconnue': 'unknown',
});

const texte = (commande: string): Promise<string | null> =>
  invoquer(commande).then(
    (v) => (typeof v === 'string' && v !== '' ? v : null),
    () => null,
  );

export function Support() {
  const [versions, setVersions] = useState<{ programme: string | null; interface: string | null } | null>(null);
  const [echec, setEchec] = useState(false);
  useEffect(() => {
    void Promise.all([texte('app:version'), texte('version_interface')]).then(([programme, interface_]) =>
      setVersions({ programme, interface: interface_ }),
    );
  }, []);
  return (
    <section class="support">
      <header class="titre-section">
        <h1 tabIndex={-1}>{t('Support')}</h1>
      </header>
      <div class="carte-simple">
        <p>{t('Une question, un souci avec un bot ? L’équipe répond sur le serveur Discord de Quillmoor.')}</p>
        <button class="bouton principal" onClick={() => ouvrirUrl(INVITATION_DISCORD).then(() => setEchec(false), () => setEchec(true))}>
          {t('Rejoindre le serveur Discord')}
        </button>
        {echec && (
          <p class="erreur" role="alert">
            {t('Le lien n’a pas pu s’ouvrir : {}', INVITATION_DISCORD)}
          </p>
        )}
      </div>
      <div class="carte-simple">
        <h2>{t('Application')}</h2>
        <dl class="versions">
          <div>
            <dt>{t('Programme')}</dt>
            <dd>{versions === null ? '…' : (versions.programme ?? t('inconnue'))}</dd>
          </div>
          <div>
            <dt>{t('Interface')}</dt>
            <dd>{versions === null ? '…' : (versions.interface ?? t('intégrée au programme'))}</dd>
          </div>
        </dl>
      </div>
    </section>
  );
}

import { useEffect, useState } from 'preact/hooks';
import { Recherche } from './Recherche';
import { dansLaCoquille, distribution, versionInterface } from './pont/shell';

export function Tableau() {
  const coquille = dansLaCoquille();
  const [dist, setDist] = useState<string | null>(null);
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    if (!coquille) return;
    void distribution().then(setDist);
    void versionInterface().then(setVersion);
  }, [coquille]);

  return (
    <>
      <main id="contenu" class="carte">
        <img class="marque" src="/marque.svg" alt="" width="72" height="72" />
        <h1>Quillmoor</h1>
        <p class="sous-titre">Hébergement de vos bots Discord</p>
        {coquille ? (
          <dl class="infos">
            <dt>Distribution</dt>
            <dd id="distribution">{dist ?? '…'}</dd>
            <dt>Version de l'interface</dt>
            <dd id="version">{version === null ? '…' : version || 'inconnue'}</dd>
          </dl>
        ) : (
          <p class="hors-coquille">Aperçu dans un navigateur</p>
        )}
      </main>
      <Recherche zone="contenu" />
    </>
  );
}

import { render } from 'preact';
import { composer } from './composition';
import { Application } from './ecrans/Application';
import { ContexteDesControleurs } from './ecrans/controleurs';
import './style.css';

const racine = document.getElementById('app');
if (racine !== null) {
  render(
    <ContexteDesControleurs.Provider value={composer()}>
      <Application />
    </ContexteDesControleurs.Provider>,
    racine,
  );
}

// `vite build --mode test` only: in any other build the condition is false at
// build time and the self-check is left out of the bundle.
if (import.meta.env.MODE === 'test') {
  void import('./autotest').then(({ lancerAutotest }) => lancerAutotest());
}

// A screen whose code stays out of the first screen's script: its module is
// fetched the first time it is drawn, or earlier by `precharger`, and until it
// has arrived the screen draws nothing.

import type { ComponentType, JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export interface EcranParesseux<P> {
  (props: P): JSX.Element | null;
  precharger(): Promise<void>;
  charge(): boolean;
}

export function paresseux<P extends object>(charger: () => Promise<ComponentType<P>>): EcranParesseux<P> {
  let composant: ComponentType<P> | null = null;
  let chargement: Promise<void> | null = null;
  const precharger = (): Promise<void> => {
    chargement ??= charger().then(
      (c) => {
        composant = c;
      },
      (erreur: unknown) => {
        // A later draw or preload tries again.
        chargement = null;
        throw erreur;
      },
    );
    return chargement;
  };
  function Ecran(props: P): JSX.Element | null {
    const [, setArrive] = useState(composant !== null);
    useEffect(() => {
      if (composant !== null) return;
      let monte = true;
      precharger().then(
        () => monte && setArrive(true),
        (erreur: unknown) => console.error('[pages] écran non chargé :', erreur),
      );
      return () => {
        monte = false;
      };
    }, []);
    const C = composant;
    return C === null ? null : <C {...props} />;
  }
  return Object.assign(Ecran, { precharger, charge: () => composant !== null });
}

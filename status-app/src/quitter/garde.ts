// Unsaved settings and the quit request: the shell's guard follows whether any
// settings module has unsaved changes, and "bureau:quitter" asks the user.

import { Magasin } from '../commun/magasin';

export interface ModificationsEnCours {
  nom: string; // the module's display name, shown in the dialog
  enregistrer(): Promise<boolean>;
  abandonner(): void;
}

export interface DependancesDeLaGarde {
  // Tells the shell whether quitting must ask first.
  gardeArmer(armee: boolean): void;
  // Acknowledges a quit request, so that the shell does not end the process itself.
  quitterEntendu(): void;
  // Ends the process.
  sortir(): Promise<void>;
}

export function creerLaGarde({ gardeArmer, quitterEntendu, sortir }: DependancesDeLaGarde) {
  const modules = new Map<string, ModificationsEnCours>();
  let armeeCoteCoquille = false;
  let envoiPrevu = false;
  // Where the dialog leads once the changes are saved or discarded: leaving a
  // screen of the page, or (null) quitting.
  let ailleurs: (() => void) | null = null;

  const dialogue = new Magasin<ModificationsEnCours | null>(null);

  // Several changes within one run of scripts give at most one call, and only a
  // change of the value is sent.
  function prevoirLEnvoi(): void {
    if (envoiPrevu) return;
    envoiPrevu = true;
    queueMicrotask(() => {
      envoiPrevu = false;
      const armee = modules.size > 0;
      if (armee === armeeCoteCoquille) return;
      armeeCoteCoquille = armee;
      gardeArmer(armee);
    });
  }

  function signalerDesModifications(cle: string, modifications: ModificationsEnCours | null): void {
    if (modifications === null) modules.delete(cle);
    else modules.set(cle, modifications);
    prevoirLEnvoi();
  }

  // On "bureau:quitter": acknowledged at once; without unsaved changes the
  // process ends, otherwise one dialog (a second request only refreshes it).
  function surDemandeDeQuitter(): void {
    quitterEntendu();
    const premier = modules.values().next();
    if (premier.done === true) {
      void sortir();
      return;
    }
    ailleurs = null; // quitting wins over a screen change being asked about
    dialogue.set(premier.value);
  }

  // Leaving a screen inside the page (another tab, the list, the account menu):
  // with unsaved changes the same dialog asks first, and `aller` runs once they
  // are saved or discarded; "Rester" keeps the screen as it is.
  function quitterLEcran(aller: () => void): void {
    const premier = modules.values().next();
    if (premier.done === true) {
      aller();
      return;
    }
    if (dialogue.get() !== null) return;
    ailleurs = aller;
    dialogue.set(premier.value);
  }

  async function repondreAuDialogue(choix: 'enregistrer' | 'abandonner' | 'rester'): Promise<boolean> {
    const m = dialogue.get();
    if (m === null) return false;
    const suite = async () => {
      const aller = ailleurs;
      ailleurs = null;
      dialogue.set(null);
      if (aller !== null) aller();
      else await sortir();
    };
    if (choix === 'rester') {
      ailleurs = null;
      dialogue.set(null);
      return true;
    }
    if (choix === 'abandonner') {
      m.abandonner();
      modules.delete([...modules].find(([, v]) => v === m)?.[0] ?? '');
      await suite();
      return true;
    }
    const enregistre = await m.enregistrer().catch(() => false);
    if (!enregistre) return false; // the dialog stays, the screen shows why
    await suite();
    return true;
  }

  return { dialogue, signalerDesModifications, surDemandeDeQuitter, quitterLEcran, repondreAuDialogue };
}

export type GardeDesModifications = ReturnType<typeof creerLaGarde>;

export const TEXTES_DU_DIALOGUE = {
  titre: (module: string) => `Enregistrer les modifications de « ${module} » ?`,
  texte: 'Sinon, elles seront perdues.',
  enregistrer: 'Enregistrer',
  abandonner: 'Abandonner',
  rester: 'Rester',
} as const;

// Whether a sign-in is under way, as the shell's quit and update rules read it
// (`connexion_en_cours`): the browser wait, the code exchange, or the phone
// panel open — an ended panel too, while it still offers "Nouveau code".

import type { Appairage } from './appairage';
import type { ConnexionParNavigateur } from './navigateur';
import type { Phase } from './session';

interface SessionSuivie {
  readonly phase: Phase;
  readonly etat: { suivre(f: (e: { phase: Phase }) => void): unknown };
}

// Tells the shell each change of the flag (true, then false), starting from
// false; when the door goes away, whatever sign-in it held ends.
export function suivreLaConnexionEnCours(
  session: SessionSuivie,
  navigateur: ConnexionParNavigateur,
  telephone: Appairage,
  signaler: (enCours: boolean) => void,
): void {
  let drapeau = false;
  const suivre = () => {
    const n = navigateur.etat.get();
    const surLaPorte = session.phase === 'porte' || session.phase === 'demarrage';
    const voulu = surLaPorte && (n.attente || n.echange || telephone.ouvert);
    if (voulu === drapeau) return;
    drapeau = voulu;
    signaler(voulu);
  };
  navigateur.etat.suivre(suivre);
  telephone.etat.suivre(suivre);
  session.etat.suivre((e) => {
    if (e.phase !== 'porte') {
      navigateur.annuler();
      telephone.reinitialiser();
    }
    suivre();
  });
}

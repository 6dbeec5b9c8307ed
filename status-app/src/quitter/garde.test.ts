import { expect, it, vi } from 'vitest';
import { creerLaGarde } from './garde';

// A guard of its own for each test, with the shell's side recorded.
function creer() {
  const armer = vi.fn();
  const quitterEntendu = vi.fn();
  const fin = vi.fn(() => Promise.resolve());
  const garde = creerLaGarde({ gardeArmer: armer, quitterEntendu, sortir: fin });
  return { garde, dialogue: garde.dialogue, armer, quitterEntendu, fin };
}

const module = (nom: string, enregistre = true) => ({
  nom,
  enregistrer: vi.fn(() => Promise.resolve(enregistre)),
  abandonner: vi.fn(),
});

it('le garde suit les modifications : seulement les changements, un appel par passage de scripts', async () => {
  const { garde, armer } = creer();
  garde.signalerDesModifications('a', module('Bienvenue'));
  garde.signalerDesModifications('b', module('Modération'));
  garde.signalerDesModifications('a', null);
  await Promise.resolve();
  garde.signalerDesModifications('c', module('Niveaux')); // still armed: nothing to send
  await Promise.resolve();
  garde.signalerDesModifications('b', null);
  garde.signalerDesModifications('c', null);
  garde.signalerDesModifications('c', module('Niveaux'));
  garde.signalerDesModifications('c', null);
  await Promise.resolve();
  expect(armer.mock.calls).toEqual([[true], [false]]);
});

it('sans modification, « bureau:quitter » termine le processus', async () => {
  const { garde, dialogue, quitterEntendu, fin } = creer();
  garde.surDemandeDeQuitter();
  expect(quitterEntendu).toHaveBeenCalledTimes(1);
  expect(fin).toHaveBeenCalledTimes(1);
  expect(dialogue.get()).toBeNull();
});

it.each([
  { choix: 'rester', enregistre: true, fin: 0, ouvert: false },
  { choix: 'abandonner', enregistre: true, fin: 1, ouvert: false },
  { choix: 'enregistrer', enregistre: true, fin: 1, ouvert: false },
  { choix: 'enregistrer', enregistre: false, fin: 0, ouvert: true },
] as const)('dialogue : $choix (enregistrement réussi : $enregistre)', async ({ choix, enregistre, fin: fins, ouvert }) => {
  const { garde, dialogue, fin } = creer();
  const m = module('Bienvenue', enregistre);
  garde.signalerDesModifications('bienvenue', m);

  garde.surDemandeDeQuitter();
  garde.surDemandeDeQuitter(); // a second request while open: still one dialog
  expect(dialogue.get()).toBe(m);
  await garde.repondreAuDialogue(choix);

  expect(fin).toHaveBeenCalledTimes(fins);
  expect(dialogue.get() !== null).toBe(ouvert);
  expect(m.abandonner).toHaveBeenCalledTimes(choix === 'abandonner' ? 1 : 0);
  expect(m.enregistrer).toHaveBeenCalledTimes(choix === 'enregistrer' ? 1 : 0);
});

// Leaving a screen of the page with unsaved changes: the same dialog, and the
// screen changes only once the changes are saved or discarded.
it.each([
  { choix: 'rester', enregistre: true, parti: false, ouvert: false },
  { choix: 'abandonner', enregistre: true, parti: true, ouvert: false },
  { choix: 'enregistrer', enregistre: true, parti: true, ouvert: false },
  { choix: 'enregistrer', enregistre: false, parti: false, ouvert: true },
] as const)('changer d’écran : $choix (enregistrement réussi : $enregistre)', async ({ choix, enregistre, parti, ouvert }) => {
  const { garde, dialogue, fin } = creer();
  const aller = vi.fn();
  garde.quitterLEcran(aller);
  expect(aller).toHaveBeenCalledTimes(1); // nothing unsaved: at once

  const m = module('Bienvenue', enregistre);
  garde.signalerDesModifications('bienvenue', m);
  garde.quitterLEcran(aller);
  expect(aller).toHaveBeenCalledTimes(1);
  expect(dialogue.get()).toBe(m);
  await garde.repondreAuDialogue(choix);
  expect(aller).toHaveBeenCalledTimes(parti ? 2 : 1);
  expect(fin).not.toHaveBeenCalled(); // the application does not end
  expect(dialogue.get() !== null).toBe(ouvert);
});

it('une demande de quitter pendant la question d’un changement d’écran : c’est quitter qui suit', async () => {
  const { garde, fin } = creer();
  garde.signalerDesModifications('bienvenue', module('Bienvenue'));
  const aller = vi.fn();
  garde.quitterLEcran(aller);
  garde.surDemandeDeQuitter();
  await garde.repondreAuDialogue('abandonner');
  expect(aller).not.toHaveBeenCalled();
  expect(fin).toHaveBeenCalledTimes(1);
});

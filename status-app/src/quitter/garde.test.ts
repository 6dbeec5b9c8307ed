import { beforeEach, expect, it, vi } from 'vitest';

vi.mock('../pont/shell', () => ({ gardeArmer: vi.fn(), quitterEntendu: vi.fn(), sortir: vi.fn() }));
beforeEach(() => vi.resetModules());

const module = (nom: string, enregistre = true) => ({
  nom,
  enregistrer: vi.fn(() => Promise.resolve(enregistre)),
  abandonner: vi.fn(),
});

it('le garde suit les modifications : seulement les changements, un appel par passage de scripts', async () => {
  const { signalerDesModifications } = await import('./garde');
  const armer = vi.fn();
  signalerDesModifications('a', module('Bienvenue'), armer);
  signalerDesModifications('b', module('Modération'), armer);
  signalerDesModifications('a', null, armer);
  await Promise.resolve();
  signalerDesModifications('c', module('Niveaux'), armer); // still armed: nothing to send
  await Promise.resolve();
  signalerDesModifications('b', null, armer);
  signalerDesModifications('c', null, armer);
  signalerDesModifications('c', module('Niveaux'), armer);
  signalerDesModifications('c', null, armer);
  await Promise.resolve();
  expect(armer.mock.calls).toEqual([[true], [false]]);
});

it('sans modification, « bureau:quitter » termine le processus', async () => {
  const { surDemandeDeQuitter, dialogue } = await import('./garde');
  const { quitterEntendu } = await import('../pont/shell');
  const fin = vi.fn(() => Promise.resolve());
  surDemandeDeQuitter(fin);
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
  const { signalerDesModifications, surDemandeDeQuitter, repondreAuDialogue, dialogue } = await import('./garde');
  const m = module('Bienvenue', enregistre);
  signalerDesModifications('bienvenue', m, vi.fn());
  const fin = vi.fn(() => Promise.resolve());

  surDemandeDeQuitter(fin);
  surDemandeDeQuitter(fin); // a second request while open: still one dialog
  expect(dialogue.get()).toBe(m);
  await repondreAuDialogue(choix, fin);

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
  const { signalerDesModifications, quitterLEcran, repondreAuDialogue, dialogue } = await import('./garde');
  const aller = vi.fn();
  quitterLEcran(aller);
  expect(aller).toHaveBeenCalledTimes(1); // nothing unsaved: at once

  const m = module('Bienvenue', enregistre);
  signalerDesModifications('bienvenue', m, vi.fn());
  const fin = vi.fn(() => Promise.resolve());
  quitterLEcran(aller);
  expect(aller).toHaveBeenCalledTimes(1);
  expect(dialogue.get()).toBe(m);
  await repondreAuDialogue(choix, fin);
  expect(aller).toHaveBeenCalledTimes(parti ? 2 : 1);
  expect(fin).not.toHaveBeenCalled(); // the application does not end
  expect(dialogue.get() !== null).toBe(ouvert);
});

it('une demande de quitter pendant la question d’un changement d’écran : c’est quitter qui suit', async () => {
  const { signalerDesModifications, quitterLEcran, surDemandeDeQuitter, repondreAuDialogue } = await import('./garde');
  signalerDesModifications('bienvenue', module('Bienvenue'), vi.fn());
  const aller = vi.fn();
  const fin = vi.fn(() => Promise.resolve());
  quitterLEcran(aller);
  surDemandeDeQuitter(fin);
  await repondreAuDialogue('abandonner', fin);
  expect(aller).not.toHaveBeenCalled();
  expect(fin).toHaveBeenCalledTimes(1);
});

import { expect, it } from 'vitest';
import { creerLaMajAuLancement, texteDeLEtape } from './lancement';

// A shell whose `maj_au_lancement` answers `reponse` (a refusal when it is an
// Error); `pendant` runs while the command is pending, with the emitter of
// "maj:lancement", as a record sent by the shell at that moment would.
async function suivre(reponse: unknown, pendant: (emettre: (c: unknown) => void) => void = () => {}) {
  let emettre: (c: unknown) => void = () => {};
  const lancement = creerLaMajAuLancement({
    invoquer: (commande: string) => {
      if (commande !== 'maj_au_lancement') return Promise.resolve(null);
      pendant(emettre);
      return reponse instanceof Error ? Promise.reject(reponse.message) : Promise.resolve(reponse);
    },
    ecouter: (evenement: string, h: (c: unknown) => void) => {
      if (evenement === 'maj:lancement') emettre = h;
      return Promise.resolve(() => (emettre = () => {}));
    },
  });
  await lancement.suivreLaMajDuLancement();
  return { lancement, emettre: (c: unknown) => emettre(c) };
}

const TELECHARGE = { etape: 'telecharge', version: '0.1.175', part: 0.42, erreur: null };
const INSTALLE = { etape: 'installe', version: '0.1.175', part: null, erreur: null };
const ECHEC = { etape: 'echec', version: '0.1.175', part: null, erreur: 'signature invalide' };


it.each([
  ['la réponse de la commande, sans événement', TELECHARGE, undefined, TELECHARGE, true, null],
  ["l'événement arrivé pendant la commande l'emporte sur sa réponse", TELECHARGE, INSTALLE, INSTALLE, true, null],
  ["la fin annoncée pendant la commande n'est pas remplacée par une réponse périmée", TELECHARGE, null, null, false, null],
  ["un échec : le dialogue nomme la version, plus d'installation en cours", ECHEC, undefined, ECHEC, false, '0.1.175'],
  ['aucune mise à jour au lancement', null, undefined, null, false, null],
  ['une étape inconnue', { etape: 'verifie', version: '0.1.175' }, undefined, null, false, null],
  ['une coquille sans la commande', new Error('commande inconnue'), undefined, null, false, null],
])('%s', async (_cas, reponse, evenement, etape, enCours, echec) => {
  const { lancement } = await suivre(reponse, (emettre) => {
    if (evenement !== undefined) emettre(evenement);
  });
  expect(lancement.majDuLancement.get()).toEqual(etape);
  expect(lancement.majDuLancementEnCours()).toBe(enCours);
  expect(lancement.echecDuLancement.get()).toBe(echec);
});

it('les étapes suivantes arrivent par l’événement, jusqu’à l’échec', async () => {
  const { lancement, emettre } = await suivre(TELECHARGE);
  emettre({ ...TELECHARGE, part: 0.9 });
  expect(texteDeLEtape(lancement.majDuLancement.get()!)).toEqual({ titre: 'Téléchargement de la 0.1.175…', detail: '90 %' });
  emettre(INSTALLE);
  expect(lancement.majDuLancementEnCours()).toBe(true);
  emettre(ECHEC);
  expect(lancement.majDuLancementEnCours()).toBe(false);
  expect(lancement.echecDuLancement.get()).toBe('0.1.175');
});

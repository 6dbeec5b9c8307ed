import { describe, expect, it, vi } from 'vitest';
import { annoncerLaVersion, lireLesAlertes, minutesDuService, Surveillance, type Bot } from './surveillance';

const MINUTE = 60_000;
// Instants are wall-clock times (0 means "none" in the watch states).
const T0 = Date.UTC(2025, 0, 6, 9, 0);
const ON = { actif: true, minutes: 5 };
const OFF = { actif: false, minutes: 5 };
const titres = (n: { titre: string }[]) => n.map((x) => x.titre);

const bot = (etat: Partial<Bot> = {}): Bot => ({
  id: 7,
  nom: 'Gazette',
  demarre: true,
  en_ligne: true,
  derniere_erreur: null,
  ...etat,
});

describe('réglages des alertes', () => {
  it.each([
    [null, { actif: true, minutes: 5 }],
    ['{oups', { actif: true, minutes: 5 }],
    ['{"minutes":0}', { actif: true, minutes: 5 }],
    ['{"minutes":61}', { actif: true, minutes: 5 }],
    ['{"minutes":"3"}', { actif: true, minutes: 5 }],
    ['{"minutes":2.6}', { actif: true, minutes: 3 }],
    ['{"minutes":1}', { actif: true, minutes: 1 }],
    ['{"minutes":60,"actif":false}', { actif: false, minutes: 60 }],
    ['{"actif":"non"}', { actif: true, minutes: 5 }],
  ])('%s', (texte, attendu) => {
    expect(lireLesAlertes(texte)).toEqual(attendu);
  });
});

// The service's delay only counts when it is one: a broken answer (no body, a
// delay out of range) must not replace the user's own choice with the default.
describe('délai donné par le service', () => {
  it.each([
    [{ minutes: 10 }, 10],
    [{ minutes: 2.6 }, 3],
    [{ minutes: 0 }, null],
    [{ minutes: 61 }, null],
    [{ minutes: '10' }, null],
    [{}, null],
    [null, null],
    [undefined, null],
    ['', null],
  ])('%j', (reponse, attendu) => {
    expect(minutesDuService(reponse)).toBe(attendu);
  });
});

// Feeds one bot state per minute and gathers what each look sends.
function deroule(s: Surveillance, etats: Partial<Bot>[], reglages = ON, debut = T0): string[][] {
  return etats.map((e, i) => titres(s.surLesBots([bot(e)], debut + i * MINUTE, reglages)));
}

describe('surveillance d’un bot', () => {
  const horsLigne = { en_ligne: false };

  it('seuil de 5 : rien pendant quatre minutes, une alerte à 5, puis « est revenu »', () => {
    const s = new Surveillance();
    const vus = deroule(s, [horsLigne, horsLigne, horsLigne, horsLigne, horsLigne, horsLigne, horsLigne, {}]);
    expect(vus).toEqual([[], [], [], [], [], ['Gazette ne répond plus'], [], ['Gazette est revenu']]);
  });

  it('la durée du silence est arrondie à la minute la plus proche', () => {
    const s = new Surveillance();
    expect(titres(s.surLesBots([bot(horsLigne)], T0, ON))).toEqual([]);
    expect(titres(s.surLesBots([bot(horsLigne)], T0 + 4.4 * MINUTE, ON))).toEqual([]);
    const [alerte] = s.surLesBots([bot(horsLigne)], T0 + 4.5 * MINUTE, ON);
    expect(alerte).toEqual({ titre: 'Gazette ne répond plus', corps: 'Démarré, mais absent de Discord depuis 5 minutes.' });
  });

  it.each([
    [1, 'Démarré, mais absent de Discord depuis 1 minute.'],
    [2, 'Démarré, mais absent de Discord depuis 2 minutes.'],
  ])('pluriel à %i minute(s)', (minutes, corps) => {
    const s = new Surveillance();
    const r = { actif: true, minutes };
    s.surLesBots([bot(horsLigne)], T0, r);
    expect(s.surLesBots([bot(horsLigne)], T0 + minutes * MINUTE, r)[0]?.corps).toBe(corps);
  });

  it("sur une horloge 60 fois plus rapide, une minute de seuil dure une seconde, et le texte parle de minutes", () => {
    const s = new Surveillance(MINUTE / 60);
    const r = { actif: true, minutes: 1 };
    expect(s.surLesBots([bot(horsLigne)], T0, r)).toEqual([]);
    expect(s.surLesBots([bot(horsLigne)], T0 + 400, r)).toEqual([]);
    expect(s.surLesBots([bot(horsLigne)], T0 + 1_000, r)).toEqual([
      { titre: 'Gazette ne répond plus', corps: 'Démarré, mais absent de Discord depuis 1 minute.' },
    ]);
    expect(s.surLeService(false, T0, r)).toEqual([]);
    expect(titres(s.surLeService(false, T0 + 1_000, r))).toEqual(['Quillmoor est injoignable']);
  });

  it('hors ligne puis de retour avant le seuil : rien', () => {
    expect(deroule(new Surveillance(), [horsLigne, horsLigne, {}, horsLigne, {}]).flat()).toEqual([]);
  });

  it('arrêté par son propriétaire sans erreur : rien ; arrêté sur une nouvelle erreur : une fois', () => {
    const s = new Surveillance();
    expect(deroule(s, [{}, { demarre: false, en_ligne: false }]).flat()).toEqual([]);
    const erreur = { demarre: false, en_ligne: false, derniere_erreur: 'plantage' };
    expect(deroule(s, [{}, erreur, erreur, erreur], ON, T0 + 10 * MINUTE)).toEqual([[], ["Gazette s'est éteint"], [], []]);
  });

  it('une erreur vue au démarrage de la page ne compte pas comme une extinction', () => {
    const s = new Surveillance();
    expect(deroule(s, [{ demarre: false, en_ligne: false, derniere_erreur: 'plantage' }]).flat()).toEqual([]);
  });

  it('démarré, hors ligne, nouvelle erreur : « est en panne » une fois par code', () => {
    const s = new Surveillance();
    const panne = (code: string) => ({ en_ligne: false, derniere_erreur: code });
    const vus = deroule(s, [{}, panne('jeton_invalide'), panne('jeton_invalide'), panne('memoire'), {}, panne('memoire')]);
    expect(vus).toEqual([[], ['Gazette est en panne'], [], ['Gazette est en panne'], [], ['Gazette est en panne']]);
    expect(s.surLesBots([bot(panne('xyz'))], T0, ON)[0]?.corps).toBe('Erreur « xyz ».');
  });

  it("alertes coupées : rien n'est envoyé mais les états avancent ; rallumées, rien d'ancien ne revient", () => {
    const s = new Surveillance();
    expect(deroule(s, Array(7).fill(horsLigne), OFF).flat()).toEqual([]);
    // The threshold was passed while off: no late silence alert; the return is news.
    expect(deroule(s, [horsLigne, horsLigne, {}], ON, T0 + 7 * MINUTE)).toEqual([[], [], ['Gazette est revenu']]);
  });

  it('un bot sans nom est « Un bot » ; un bot disparu est oublié', () => {
    const s = new Surveillance();
    const anonyme = { id: 9, nom: '', en_ligne: false };
    deroule(s, [anonyme], ON);
    expect(titres(s.surLesBots([bot(anonyme)], T0 + 5 * MINUTE, ON))).toEqual(['Un bot ne répond plus']);
    s.surLesBots([], T0 + 6 * MINUTE, ON);
    // Seen again: a new offline period starts from scratch.
    expect(titres(s.surLesBots([bot(anonyme)], T0 + 7 * MINUTE, ON))).toEqual([]);
  });
});

describe('surveillance du service', () => {
  it('injoignable pendant le seuil : une alerte, puis « répond de nouveau »', () => {
    const s = new Surveillance();
    const vus = [false, false, false, false, false, false, false, true, true].map((r, i) =>
      s.surLeService(r, T0 + i * MINUTE, ON),
    );
    expect(vus.map(titres)).toEqual([[], [], [], [], [], ['Quillmoor est injoignable'], [], ['Quillmoor répond de nouveau'], []]);
    expect(vus[5]![0]!.corps).toBe(
      "Aucune réponse depuis 5 minutes. L'état affiché n'est plus à jour : vos bots tournent peut-être encore, ou plus du tout.",
    );
  });

  it('au singulier sous 2 minutes', () => {
    const s = new Surveillance();
    s.surLeService(false, T0, { actif: true, minutes: 1 });
    expect(s.surLeService(false, T0 + MINUTE, { actif: true, minutes: 1 })[0]!.corps).toMatch(/^Aucune réponse depuis 1 minute\. L/);
  });

  it('alertes coupées pendant la panne : aucune alerte, même rallumées ensuite ; le retour est annoncé', () => {
    const s = new Surveillance();
    const vus = [false, false, false, false, false, false].map((r, i) => s.surLeService(r, T0 + i * MINUTE, OFF));
    expect(vus.flat()).toEqual([]);
    expect(s.surLeService(false, T0 + 6 * MINUTE, ON)).toEqual([]);
    expect(titres(s.surLeService(true, T0 + 7 * MINUTE, ON))).toEqual(['Quillmoor répond de nouveau']);
  });
});

describe('annonce d’une version', () => {
  function stockage(): Storage {
    const m = new Map<string, string>();
    return { getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v) } as Storage;
  }

  it('une fois par version ; un échec de la notification ne compte pas', async () => {
    const s = stockage();
    const notifier = vi.fn().mockRejectedValueOnce('pas de serveur de notifications').mockResolvedValue(null);

    expect(await annoncerLaVersion('0.1.175', notifier, s)).toBe(false);
    expect(await annoncerLaVersion('0.1.175', notifier, s)).toBe(true);
    expect(await annoncerLaVersion('0.1.175', notifier, s)).toBe(false);
    expect(await annoncerLaVersion('0.1.176', notifier, s)).toBe(true);

    expect(notifier).toHaveBeenCalledTimes(3);
    expect(notifier).toHaveBeenLastCalledWith({
      titre: 'Quillmoor 0.1.176 est disponible',
      corps: "Ouvrez l'application : l'icône verte de l'en-tête l'installe.",
    });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { creerLEtatDesAlertes, PERIODE_MS, type DependancesDesAlertes } from './etat';

const CLE = 'quillmoor.alertes';

// A service whose bot list is `bots()` (or that is silent), a document whose
// visibility the test sets, and a local storage holding `stocke`. Reads of the
// list and notifications are recorded.
function charger(stocke: string | null, bots: () => object[] | 'muet') {
  const appels: [string, Record<string, unknown>][] = [];
  const stockage = new Map<string, string>();
  if (stocke !== null) stockage.set(CLE, stocke);
  const document = { visibilityState: 'visible', addEventListener: vi.fn(), removeEventListener: vi.fn() };
  const etat = creerLEtatDesAlertes({
    get: <T>(chemin: string) => {
      appels.push(['get', { chemin }]);
      const liste = bots();
      if (liste === 'muet') return Promise.reject(new Error("Couldn't connect to server"));
      return Promise.resolve({ bots: liste } as T);
    },
    texteDeLErreur: (e) => String(e),
    notifier: (titre, corps) => {
      appels.push(['notifier', { titre, corps }]);
      return Promise.resolve(null);
    },
    stockage: () => ({
      getItem: (c: string) => stockage.get(c) ?? null,
      setItem: (c: string, v: string) => void stockage.set(c, v),
    }),
    document: document as unknown as DependancesDesAlertes['document'],
    maintenant: () => Date.now(),
  });
  return {
    etat,
    stockage,
    cacher: () => (document.visibilityState = 'hidden'),
    listes: () => appels.filter(([c, a]) => c === 'get' && a['chemin'] === '/api/client/bots').length,
    notifications: () => appels.filter(([c]) => c === 'notifier').map(([, a]) => a['titre']),
  };
}

// A minute of the watch: shorter when the test build's clock runs faster.
const MINUTE = PERIODE_MS;
const bot = (en_ligne: boolean) => ({ id: 2, nom: 'Plume', demarre: true, en_ligne, derniere_erreur: null });

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('fenêtre rangée dans la barre des tâches', () => {
  it('alertes actives : la liste est encore lue, une alerte par panne, le retour annoncé une fois', async () => {
    let enLigne = true;
    const { etat, cacher, listes, notifications } = charger('{"actif":true,"minutes":2}', () => [bot(enLigne)]);
    etat.demarrerLaSurveillance();
    await vi.advanceTimersByTimeAsync(0);
    cacher();

    enLigne = false;
    await vi.advanceTimersByTimeAsync(6 * MINUTE);
    expect(listes()).toBe(7);
    expect(notifications()).toEqual(['Plume ne répond plus']);

    enLigne = true;
    await vi.advanceTimersByTimeAsync(3 * MINUTE);
    expect(notifications()).toEqual(['Plume ne répond plus', 'Plume est revenu']);
    etat.arreterLaSurveillance();
  });

  it('alertes actives : le service muet est signalé une fois, son retour une fois', async () => {
    let muet = false;
    const { etat, cacher, notifications } = charger('{"actif":true,"minutes":2}', () => (muet ? 'muet' : [bot(true)]));
    etat.demarrerLaSurveillance();
    await vi.advanceTimersByTimeAsync(0);
    cacher();

    muet = true;
    await vi.advanceTimersByTimeAsync(6 * MINUTE);
    muet = false;
    await vi.advanceTimersByTimeAsync(3 * MINUTE);
    expect(notifications()).toEqual(['Quillmoor est injoignable', 'Quillmoor répond de nouveau']);
    etat.arreterLaSurveillance();
  });

  it('alertes coupées : plus aucune lecture de la liste', async () => {
    const { etat, cacher, listes, notifications } = charger('{"actif":false}', () => [bot(false)]);
    etat.demarrerLaSurveillance();
    await vi.advanceTimersByTimeAsync(0);
    cacher();
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    expect(listes()).toBe(1);
    expect(notifications()).toEqual([]);
    etat.arreterLaSurveillance();
  });
});

describe('changerLesAlertes', () => {
  it('les allumer envoie « Alertes activées » une fois ; déjà allumées ou éteintes, rien', async () => {
    const { etat, notifications } = charger('{"actif":false}', () => []);
    etat.changerLesAlertes({ actif: false });
    etat.changerLesAlertes({ actif: true });
    etat.changerLesAlertes({ actif: true });
    etat.changerLesAlertes({ minutes: 10 });
    etat.changerLesAlertes({ actif: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(notifications()).toEqual(['Alertes activées']);
  });

  it.each([
    ['une clé inconnue est gardée', '{"actif":false,"son":"cloche"}', { minutes: 10 }, { actif: false, son: 'cloche', minutes: 10 }],
    ['un stockage illisible est remplacé', '{oups', { actif: true }, { actif: true }],
    ['rien de stocké', null, { minutes: 15 }, { minutes: 15 }],
  ])('%s', async (_cas, stocke, partiel, attendu) => {
    const { etat, stockage } = charger(stocke, () => []);
    const avant = etat.reglagesDesAlertes.get();
    etat.changerLesAlertes(partiel);
    expect(JSON.parse(stockage.get(CLE)!)).toEqual(attendu);
    expect(etat.reglagesDesAlertes.get()).toEqual({ ...avant, ...partiel });
  });
});

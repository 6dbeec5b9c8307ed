import { afterEach, beforeEach, expect, it, vi } from 'vitest';

// The shell's updater: `updater:download` sends `records` on the event named by
// `onEvent`, then answers (or never does).
async function charger(records: object[], finit: boolean) {
  const ecouteurs = new Map<string, (c: unknown) => void>();
  const pont = {
    invoke: (commande: string, args: Record<string, unknown> = {}) => {
      if (commande !== 'updater:download') return Promise.resolve(null);
      const emettre = ecouteurs.get(args['onEvent'] as string)!;
      records.forEach((r) => emettre(r));
      return finit ? Promise.resolve(null) : new Promise(() => {});
    },
    listen: (e: string, h: (c: unknown) => void) => {
      ecouteurs.set(e, h);
      return Promise.resolve(() => ecouteurs.delete(e));
    },
    emit: vi.fn(),
    emitTo: vi.fn(),
  };
  vi.stubGlobal('window', { __QUILLMOOR__: pont, addEventListener: vi.fn() });
  return import('./page');
}

const MAJ = { rid: 3, currentVersion: '0.1.174', version: '0.1.175', date: null, body: null, rawJson: null };

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

it('publie le pourcentage seulement quand il change', async () => {
  const { telecharger } = await charger(
    [
      { event: 'Started', data: { contentLength: 1000 } },
      ...[1, 4, 5, 990].map((n) => ({ event: 'Progress', data: { chunkLength: n } })),
      { event: 'Finished' },
    ],
    true,
  );
  const vus: (number | null)[] = [];
  await telecharger(MAJ, (p) => vus.push(p));
  expect(vus).toEqual([0, 1, 100]);
});

it('abandonne quand plus rien n’arrive depuis plus d’une minute', async () => {
  const { telecharger } = await charger([{ event: 'Started', data: { contentLength: null } }], false);
  let fin: unknown = 'en cours';
  void telecharger(MAJ, () => undefined).catch((e: unknown) => (fin = e));
  await vi.advanceTimersByTimeAsync(60_000);
  expect(fin).toBe('en cours');
  await vi.advanceTimersByTimeAsync(5_000);
  expect(fin).toMatchObject({ message: "Plus rien n'arrive depuis une minute : le téléchargement est abandonné." });
});

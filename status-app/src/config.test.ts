import { fileURLToPath } from 'node:url';
import { loadEnv } from 'vite';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { lireLEchelleDuTemps, origineDuService } from './config';

const pont = (champs: object) =>
  Object.freeze({
    invoke: () => Promise.resolve(null),
    listen: () => Promise.resolve(() => {}),
    emit: () => Promise.resolve(),
    emitTo: () => Promise.resolve(),
    ...champs,
  });

describe("l'origine du service", () => {
  it.each([
    ['hors de la coquille', undefined, 'https://brenvik.fr'],
    ["une coquille qui n'en donne pas", pont({}), 'https://brenvik.fr'],
    ['une origine vide', pont({ origine: '' }), 'https://brenvik.fr'],
    ["autre chose qu'un texte", pont({ origine: 42 }), 'https://brenvik.fr'],
    ['celle de la coquille', pont({ origine: 'https://127.0.0.1:40123' }), 'https://127.0.0.1:40123'],
  ])('%s', (_nom, objet, attendue) => {
    expect(origineDuService(objet, 'https://brenvik.fr')).toBe(attendue);
  });
});

describe('au chargement du module', () => {
  beforeEach(() => vi.resetModules());
  afterEach(() => vi.unstubAllGlobals());

  it("préfère l'origine que la coquille injecte à celle de la construction", async () => {
    vi.stubGlobal('window', { __QUILLMOOR__: pont({ origine: 'https://127.0.0.1:40123' }) });
    const { ORIGINE_DU_SERVICE } = await import('./config');
    expect(ORIGINE_DU_SERVICE).toBe('https://127.0.0.1:40123');
  });

  it('garde celle de la construction sans coquille', async () => {
    const { ORIGINE_DU_SERVICE } = await import('./config');
    expect(ORIGINE_DU_SERVICE).toBe(import.meta.env.VITE_QUILLMOOR_ORIGINE ?? 'https://brenvik.fr');
  });

  it('les requêtes des pages partent vers cette origine', async () => {
    vi.stubGlobal('window', { __QUILLMOOR__: pont({ origine: 'https://127.0.0.1:40123' }) });
    const { ORIGINE_API } = await import('./pont/api');
    expect(ORIGINE_API).toBe('https://127.0.0.1:40123');
  });
});

describe("l'échelle du temps", () => {
  it.each([
    [undefined, 1],
    ['', 1],
    [' ', 1],
    ['60', 60],
    ['2.5', 2.5],
    ['0', 1],
    ['-60', 1],
    ['Infinity', 1],
    ['soixante', 1],
  ])('%s donne %s', (texte, attendue) => {
    expect(lireLEchelleDuTemps(texte)).toBe(attendue);
  });

  it.each([
    ['production', 1],
    ['demo', 1],
    ['test', 60],
  ])('les fichiers .env du mode %s donnent %s', (mode, attendue) => {
    // The files alone: this run's own environment (the test mode's) stays out.
    vi.stubEnv('VITE_QUILLMOOR_ECHELLE_DU_TEMPS', undefined as unknown as string);
    const env = loadEnv(mode, fileURLToPath(new URL('..', import.meta.url)), 'VITE_QUILLMOOR_ECHELLE_DU_TEMPS');
    vi.unstubAllEnvs();
    expect(lireLEchelleDuTemps(env['VITE_QUILLMOOR_ECHELLE_DU_TEMPS'])).toBe(attendue);
  });

  it("vaut 1 sans réglage, comme dans les builds de production", async () => {
    vi.resetModules();
    vi.stubEnv('VITE_QUILLMOOR_ECHELLE_DU_TEMPS', undefined as unknown as string);
    const { ECHELLE_DU_TEMPS } = await import('./config');
    expect(ECHELLE_DU_TEMPS).toBe(1);
    vi.unstubAllEnvs();
  });
});

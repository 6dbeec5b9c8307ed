import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { origineDuService } from './config';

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

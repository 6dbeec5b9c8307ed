import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PontQuillmoor } from './shell';

// What the fake shell does for one command: answer, or reject with a string.
type Issue = { reponse: unknown } | { refus: string };
const reponse = (valeur: unknown): Issue => ({ reponse: valeur });
const refus = (texte: string): Issue => ({ refus: texte });

function fausseCoquille(issues: Record<string, Issue>) {
  const appels: string[] = [];
  const pont: PontQuillmoor = {
    invoke: (commande) => {
      appels.push(commande);
      const issue = issues[commande] ?? refus(`commande inconnue : ${commande}`);
      return 'refus' in issue ? Promise.reject(issue.refus) : Promise.resolve(issue.reponse);
    },
    listen: () => Promise.resolve(() => {}),
    emit: () => Promise.resolve(),
    emitTo: () => Promise.resolve(),
  };
  return { pont: Object.freeze(pont), appels };
}

// The module reads `window.__QUILLMOOR__` once at load: load a fresh copy
// after the window of each case is in place.
async function chargerDans(fenetre: object) {
  vi.stubGlobal('window', fenetre);
  return import('./shell');
}

beforeEach(() => vi.resetModules());
afterEach(() => vi.unstubAllGlobals());

describe('distribution() et versionInterface()', () => {
  const cas: {
    nom: string;
    coquille: Record<string, Issue> | undefined;
    distribution: string;
    version: string;
    appels: string[];
  }[] = [
    {
      nom: 'hors de la coquille',
      coquille: undefined,
      distribution: 'site',
      version: '',
      appels: [],
    },
    {
      nom: 'réponses de la coquille',
      coquille: {
        distribution: reponse('steam'),
        version_interface: reponse('2.4.0'),
        'app:version': reponse('0.1.174'),
      },
      distribution: 'steam',
      version: '2.4.0',
      appels: ['distribution', 'version_interface'],
    },
    {
      nom: 'refus',
      coquille: {
        distribution: refus('indisponible'),
        version_interface: refus('aucune interface'),
        'app:version': reponse('0.1.174'),
      },
      distribution: 'site',
      version: '0.1.174',
      appels: ['distribution', 'version_interface', 'app:version'],
    },
    {
      nom: 'réponse nulle',
      coquille: {
        distribution: reponse(null),
        version_interface: reponse(null),
        'app:version': reponse('0.1.174'),
      },
      distribution: 'site',
      version: '0.1.174',
      appels: ['distribution', 'version_interface', 'app:version'],
    },
    {
      nom: 'réponse vide',
      coquille: {
        distribution: reponse(''),
        version_interface: reponse(''),
        'app:version': reponse('0.1.174'),
      },
      distribution: 'site',
      version: '0.1.174',
      appels: ['distribution', 'version_interface', 'app:version'],
    },
    {
      nom: 'version introuvable partout',
      coquille: {
        distribution: reponse('site'),
        version_interface: refus('aucune interface'),
        'app:version': refus('not allowed'),
      },
      distribution: 'site',
      version: '',
      appels: ['distribution', 'version_interface', 'app:version'],
    },
  ];

  it.each(cas)('$nom', async ({ coquille, distribution, version, appels }) => {
    const faux = coquille === undefined ? undefined : fausseCoquille(coquille);
    const shell = await chargerDans(faux === undefined ? {} : { __QUILLMOOR__: faux.pont });

    expect(shell.dansLaCoquille()).toBe(faux !== undefined);
    expect(await shell.distribution()).toBe(distribution);
    expect(await shell.versionInterface()).toBe(version);
    expect(faux?.appels ?? []).toEqual(appels);
  });
});

it('distribution() garde la première réponse pour toute la vie de la page', async () => {
  const reponses = ['steam', 'site'];
  const faux = fausseCoquille({});
  const pont: PontQuillmoor = {
    ...faux.pont,
    invoke: (commande) => {
      faux.appels.push(commande);
      return Promise.resolve(reponses.shift());
    },
  };
  const shell = await chargerDans({ __QUILLMOOR__: pont });

  const enMemeTemps = await Promise.all([shell.distribution(), shell.distribution()]);
  const plusTard = await shell.distribution();

  expect([...enMemeTemps, plusTard]).toEqual(['steam', 'steam', 'steam']);
  expect(faux.appels).toEqual(['distribution']);
});

it('invoquer() transmet les arguments et rend la chaîne de refus telle quelle', async () => {
  const invoke = vi.fn((commande: string) =>
    commande === 'window:hide' ? Promise.resolve(null) : Promise.reject('not allowed'),
  );
  const pont: PontQuillmoor = { ...fausseCoquille({}).pont, invoke };
  const shell = await chargerDans({ __QUILLMOOR__: pont });

  await expect(shell.invoquer('window:hide')).resolves.toBeNull();
  await expect(shell.invoquer('notification:notify', { titre: 'x' })).rejects.toBe('not allowed');
  expect(invoke.mock.calls).toEqual([['window:hide'], ['notification:notify', { titre: 'x' }]]);
});

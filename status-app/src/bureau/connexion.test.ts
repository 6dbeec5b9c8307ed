import { describe, expect, it } from 'vitest';
import { tracerLesAnneaux, tracerUnAnneau } from './anneaux';
import { defiDe, nouveauVerificateur } from './pkce';
import { codeColle, premiereFois, rappelDuLien } from './rappel';

describe('clé de preuve S256', () => {
  it("suit l'exemple de la RFC 7636 (annexe B)", async () => {
    const octets = new Uint8Array([
      116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77, 105, 214, 191, 240,
      91, 88, 5, 88, 83, 132, 141, 121,
    ]);
    const verificateur = nouveauVerificateur(octets);
    expect(verificateur).toBe('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk');
    expect(await defiDe(verificateur)).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });

  it('tire 43 caractères base64url au hasard', () => {
    const a = nouveauVerificateur();
    expect(a).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(nouveauVerificateur()).not.toBe(a);
  });
});

describe('lien de retour du navigateur', () => {
  const e = 'AbCdEfGhIjKlMnOpQrStUv'; // 22 characters, as made for an attempt
  it.each([
    [`brenvik://auth/callback?code=abc.DEF_-9&state=${e}`, { code: 'abc.DEF_-9', etat: e }],
    [`brenvik://auth/callback?code=abc%2Edef&state=${e}`, { code: 'abc.def', etat: e }],
    ['brenvik://auth/callback?code=abc.def', null], // no state: no attempt of ours
    [`brenvik://auth/callback?state=${e}&code=abc.def`, null],
    ['brenvik://auth/callback?code=abc.def&state=court', null],
    [`brenvik://auth/callback?code=abc.def&state=${e}x`, null], // one more character
    [`brenvik://auth/callback?code=abc.def&state=${e}%20`, null],
    [`brenvik://auth/callback?code=abc&state=${e}`, null], // one run only
    [`brenvik://auth/callback?code=a.b.c&state=${e}`, null], // two full stops
    [`brenvik://auth/callback?code=a%2Fb.c&state=${e}`, null], // "/" once decoded
    [`brenvik://auth/callback?code=a.b&state=${e}&x=1`, null], // anything after
    [`brenvik://auth/callback?code=&state=${e}`, null],
    [`brenvik://auth/callback?code=%E0%A4%A.b&state=${e}`, null], // broken percent-encoding
    [`BRENVIK://auth/callback?code=a.b&state=${e}`, null],
    ['brenvik://open/account?linked=ok&provider=discord', null],
    [`https://brenvik.fr/auth/callback?code=a.b&state=${e}`, null],
  ])('%s', (lien, rappel) => {
    expect(rappelDuLien(lien)).toEqual(rappel);
  });
});

describe('code collé', () => {
  const code = 'AbCdEfGhIj.KlMnOpQrStU'; // 22 characters
  it.each([
    ['x'.repeat(20), null],
    [`  ${'x'.repeat(20)}  `, null],
    ['x'.repeat(21), 'x'.repeat(21)],
    [`  ${code}\n`, code],
    [`brenvik://auth/callback?code=${code}`, code],
    [`https://brenvik.fr/account/bureau?etat=1&code=${code}#fin`, code],
    [`brenvik://auth/callback?code=${code.replace('.', '%2E')}&autre=1`, code],
    [`https://x.fr/?xcode=1&code=${code} suite`, code],
    ['texte sans code de plus de vingt', 'texte sans code de plus de vingt'],
  ])('« %s »', (texte, attendu) => {
    expect(codeColle(texte)).toBe(attendu);
  });
});

function stockage(): Storage {
  const m = new Map<string, string>();
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
    clear: () => m.clear(),
    key: () => null,
    get length() {
      return m.size;
    },
  };
}

it('un code ne sert qu’une fois ; la liste garde les cinq derniers', () => {
  const s = stockage();
  expect(premiereFois('a.1', s)).toBe(true);
  expect(premiereFois('a.1', s)).toBe(false);
  for (const c of ['b.2', 'c.3', 'd.4', 'e.5', 'f.6']) expect(premiereFois(c, s)).toBe(true);
  expect(JSON.parse(s.getItem('quillmoor.bureau.codes')!)).toEqual(['b.2', 'c.3', 'd.4', 'e.5', 'f.6']);
  expect(premiereFois('a.1', s)).toBe(true); // pushed out by five newer ones
});

it('une liste illisible repart de zéro', () => {
  const s = stockage();
  s.setItem('quillmoor.bureau.codes', '{pas une liste');
  expect(premiereFois('a.1', s)).toBe(true);
});

describe('anneaux', () => {
  it('sans « 0 » : un cercle entier ; sans « 1 » : rien', () => {
    expect(tracerUnAnneau('1111', 0)).toMatchObject({ cercle: true, arcs: [] });
    expect(tracerUnAnneau('000', 1)).toMatchObject({ cercle: false, arcs: [] });
  });

  it('un arc par série de « 1 », écarté de g aux deux bouts, sens horaire depuis le haut', () => {
    // r = 18.5, g = (1.7 + 0.55) / 18.5: from π + g to 2π − g.
    expect(tracerUnAnneau('01', 0).arcs.map((a) => a.d)).toEqual([
      'M -2.244 18.363 A 18.5 18.5 0 0 1 -2.244 -18.363',
    ]);
  });

  it('une série qui passe par le haut reste un seul arc', () => {
    const { arcs } = tracerUnAnneau('1001', 1);
    expect(arcs.map((a) => a.d)).toEqual(['M -24.397 -2.247 A 24.5 24.5 0 0 1 24.397 -2.247']);
  });

  it.each([
    ['0111', 1], // 3/4 of the circle
    ['1100', 0], // half minus the gaps
    ['10', 0],
    ['011111', 1],
    ['0110000', 0],
  ])('%s : drapeau du grand arc %i', (cellules, drapeau) => {
    const [seul] = tracerUnAnneau(cellules, 0).arcs;
    expect(seul!.d.split(' ')[7]).toBe(String(drapeau));
  });

  it('rayons, couleurs et au plus cinq anneaux', () => {
    const anneaux = tracerLesAnneaux(['1', '1', '1', '1', '1', '1']);
    expect(anneaux.map((a) => [a.rayon, a.couleur])).toEqual([
      [18.5, '#000'],
      [24.5, '#727279'],
      [30.5, '#000'],
      [36.5, '#727279'],
      [42.5, '#000'],
    ]);
  });
});

import { describe, expect, it } from 'vitest';
import { raccourci, zoomGarde, zoomSuivant } from './raccourcis';

const touche = (key: string, autres: Partial<KeyboardEvent> = {}) => ({
  ctrlKey: true,
  altKey: false,
  metaKey: false,
  shiftKey: false,
  code: '',
  key,
  ...autres,
});

describe('raccourcis', () => {
  it.each([
    [touche('q'), 'quitter'],
    [touche('Q'), 'quitter'], // Caps Lock
    [touche('w'), 'fermer'],
    [touche('+', { shiftKey: true }), 'agrandir'],
    [touche('='), 'agrandir'],
    [touche('+', { code: 'NumpadAdd' }), 'agrandir'],
    [touche('-'), 'reduire'],
    [touche('0'), 'zoom-normal'],
    [touche('à', { code: 'Digit0' }), 'zoom-normal'], // French keyboard: 0 is on the à key
    [touche('Q', { shiftKey: true }), null], // the test pages' own way out
    [touche('q', { altKey: true }), null], // AltGr
    [touche('q', { ctrlKey: false }), null],
    [touche('f'), null],
  ])('%o → %s', (e, attendu) => expect(raccourci(e)).toBe(attendu));

  it.each([
    [1, 'agrandir', 1.1],
    [1, 'reduire', 0.9],
    [2, 'agrandir', 2],
    [0.67, 'reduire', 0.67],
    [1.5, 'zoom-normal', 1],
    [1.3, 'agrandir', 1.5], // nearest level first, then one step
  ] as const)('zoom %s, %s → %s', (actuel, sens, attendu) => expect(zoomSuivant(actuel, sens)).toBe(attendu));

  it.each([
    ['1.25', 1.25],
    [null, 1],
    ['', 1],
    ['7', 1],
    ['NaN', 1],
    ['1e1', 1],
  ])('niveau gardé %s → %s', (texte, attendu) => expect(zoomGarde(texte)).toBe(attendu));
});

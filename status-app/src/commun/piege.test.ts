import { describe, expect, it } from 'vitest';
import { suivant } from './piege';

describe('suivant : Tab et Maj+Tab restent dans le dialogue', () => {
  const boutons = ['rester', 'abandonner', 'enregistrer'];
  it.each([
    { actuel: 'rester', arriere: false, attendu: 'abandonner' },
    { actuel: 'enregistrer', arriere: false, attendu: 'rester' },
    { actuel: 'rester', arriere: true, attendu: 'enregistrer' },
    { actuel: 'abandonner', arriere: true, attendu: 'rester' },
    { actuel: null, arriere: false, attendu: 'rester' },
    { actuel: null, arriere: true, attendu: 'enregistrer' },
    { actuel: 'ailleurs', arriere: false, attendu: 'rester' },
  ])('$actuel, arrière $arriere → $attendu', ({ actuel, arriere, attendu }) => {
    expect(suivant(boutons, actuel, arriere)).toBe(attendu);
  });
  it('rien à atteindre : null, le dialogue garde le focus', () => {
    expect(suivant([], null, false)).toBeNull();
  });
});

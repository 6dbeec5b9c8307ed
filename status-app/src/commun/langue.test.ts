import { afterEach, describe, expect, it, vi } from 'vitest';
import { marquerLeDocument, reglerLaLangue, t, type Langue } from './langue';
import { ANGLAIS } from './anglais';

describe('<html lang> suit la langue affichée', () => {
  afterEach(() => {
    reglerLaLangue('fr');
    vi.unstubAllGlobals();
  });
  it.each<[Langue, Langue]>([
    ['fr', 'en'],
    ['en', 'fr'],
    ['en', 'en'],
  ])('de %s à %s', (depart, arrivee) => {
    const document = { documentElement: { lang: depart as string } };
    vi.stubGlobal('document', document);
    reglerLaLangue(depart);
    expect(document.documentElement.lang).toBe(depart);
    reglerLaLangue(arrivee);
    expect(document.documentElement.lang).toBe(arrivee);
    expect(t('Me connecter')).toBe(arrivee === 'en' ? 'Sign in' : 'Me connecter');
  });
  it('sans document (hors page), rien ne casse', () => {
    expect(() => marquerLeDocument('en', undefined)).not.toThrow();
  });
});

describe('anglais', () => {
  it('chaque entrée a une traduction non vide, aux mêmes marques {}', () => {
    for (const [fr, en] of Object.entries(ANGLAIS)) {
      expect(en.trim(), fr).not.toBe('');
      expect(en.split('{}').length, fr).toBe(fr.split('{}').length);
    }
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { marquerLeDocument, reglerLaLangue, t, type Langue } from './langue';
import { dateLongue, nombre } from '../ecrans/formats';
import { ANGLAIS } from './anglais';
import { ANGLAIS_DE_LA_FICHE } from '../ecrans/anglais-de-la-fiche';
import { ANGLAIS_DE_LA_LISTE } from '../ecrans/anglais-de-la-liste';
import { ANGLAIS_DE_LA_PORTE } from '../ecrans/anglais-de-la-porte';
import { ANGLAIS_DES_REGLAGES } from '../ecrans/anglais-des-reglages';
import { ANGLAIS_DES_SUPERPOSITIONS } from '../ecrans/anglais-des-superpositions';
import { ANGLAIS_DU_TABLEAU } from '../ecrans/anglais-du-tableau';
import { expliquerLErreur } from '../ecrans/causes';
import { TEXTES, erreurDeLaReponse } from '../pont/api';
import { TEXTES_DU_DIALOGUE } from '../quitter/garde';
import { TEXTES_DE_MAJ } from '../maj/page';
import { MESSAGES } from '../bureau/session';
import { TEXTES_DU_NAVIGATEUR } from '../bureau/navigateur';
import { TEXTES_DU_TELEPHONE } from '../bureau/appairage';
import { TEXTES_DU_DIAGNOSTIC } from '../support/diagnostic';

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
    const tables = [ANGLAIS, ANGLAIS_DE_LA_FICHE, ANGLAIS_DE_LA_LISTE, ANGLAIS_DE_LA_PORTE, ANGLAIS_DES_REGLAGES, ANGLAIS_DES_SUPERPOSITIONS, ANGLAIS_DU_TABLEAU];
    for (const [fr, en] of tables.flatMap((table) => Object.entries(table))) {
      expect(en.trim(), fr).not.toBe('');
      expect(en.split('{}').length, fr).toBe(fr.split('{}').length);
    }
  });
});

  // A text the pages build from these tables and show through t() would stay
  // French on an English page without its entry.
  it.each(Object.entries({ TEXTES, TEXTES_DU_DIALOGUE, TEXTES_DE_MAJ, MESSAGES, TEXTES_DU_NAVIGATEUR, TEXTES_DU_TELEPHONE, TEXTES_DU_DIAGNOSTIC }))(
    'chaque texte de %s a son anglais',
    (_, table) => {
      const manquants = Object.values(table).filter((texte) => typeof texte === 'string' && ANGLAIS[texte] === undefined);
      expect(manquants).toEqual([]);
    },
  );
  it('une erreur du service sans message est dite dans la langue de la page', () => {
    reglerLaLangue('en');
    try {
      expect(erreurDeLaReponse({ status: 418, entetes: [], corps: new Uint8Array() }).message).toBe('Error 418. Try again in a moment.');
    } finally {
      reglerLaLangue('fr');
    }
  });

describe('nombres, dates et causes dans la langue de la page', () => {
  it.each([
    { langue: 'fr' as const, membres: '1\u202f840', jour: '20 janvier 2025' },
    { langue: 'en' as const, membres: '1,840', jour: '20 January 2025' },
  ])('$langue', ({ langue, membres, jour }) => {
    reglerLaLangue(langue);
    try {
      expect(nombre(1840)).toBe(membres);
      expect(dateLongue('2025-01-20')).toBe(jour);
    } finally {
      reglerLaLangue('fr');
    }
  });
  it('une date illisible est montrée telle quelle', () => expect(dateLongue('bientôt')).toBe('bientôt'));

  it.each([
    { code: 'jeton_invalide', cause: 'Discord a refusé le jeton de ce bot.', valeurs: [] },
    { code: 'quota_depasse', cause: 'Le bot s’est arrêté sur une erreur ({}).', valeurs: ['quota_depasse'] },
    // A code that names an Object property is still an unknown code.
    { code: 'constructor', cause: 'Le bot s’est arrêté sur une erreur ({}).', valeurs: ['constructor'] },
  ])('la cause de « $code » est dite, avec que faire, dans les deux langues', ({ code, cause, valeurs }) => {
    const e = expliquerLErreur(code);
    expect(e.cause).toBe(cause);
    expect(e.valeurs).toEqual(valeurs);
    const fiche = { ...ANGLAIS, ...ANGLAIS_DE_LA_FICHE };
    expect(fiche[e.cause]).toBeDefined();
    expect(fiche[e.conseil]).toBeDefined();
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { reglerLaLangue } from '../commun/langue';
import { lignesDuStatut, lireLesReglages, statutPour, type Emplacement, type Facon } from './statut';

afterEach(() => reglerLaLangue('fr'));

const reglages = (facon: Facon, nomDuBot = true) => ({ actif: true, facon, nomDuBot });
const bot = (nom: string | null, vue: string, module: string | null = null): Emplacement => ({
  section: 'accueil',
  bot: { nom, vue, module },
});

describe('réglages lus', () => {
  it.each([
    [null, { actif: true, facon: 'simple', nomDuBot: true }],
    ['pas du json', { actif: true, facon: 'simple', nomDuBot: true }],
    ['[1,2]', { actif: true, facon: 'simple', nomDuBot: true }],
    ['{"actif":false,"facon":"detendu","nomDuBot":false}', { actif: false, facon: 'detendu', nomDuBot: false }],
    ['{"actif":0,"facon":"Phrase","nomDuBot":"non"}', { actif: true, facon: 'simple', nomDuBot: true }],
    ['{"facon":"phrase"}', { actif: true, facon: 'phrase', nomDuBot: true }],
  ])('%s', (texte, attendu) => {
    expect(lireLesReglages(texte)).toEqual(attendu);
  });
});

describe('les deux lignes', () => {
  it.each<[string, Emplacement | null, ReturnType<typeof reglages>, string | null, string | null]>([
    ['aucun emplacement', null, reglages('simple'), null, null],
    ['boutique, simple', { section: 'boutique' }, reglages('simple'), 'Boutique', null],
    ['abonnements, détendu', { section: 'abonnements' }, reglages('detendu'), 'Jette un œil à ses abonnements', null],
    ['réglages, phrase', { section: 'parametres' }, reglages('phrase'), 'Dans les réglages', null],
    ['bot nommé, profil, simple', bot('Gazette', 'profil'), reglages('simple'), 'Gazette', 'Profil du bot'],
    ['bot nommé, modules sans module, détendu', bot('Gazette', 'modules'), reglages('detendu'), 'Bichonne Gazette', 'Fait le tour des modules'],
    ['bot nommé, un module, phrase', bot('Gazette', 'modules', 'Bienvenue'), reglages('phrase'), 'Règle Gazette', 'Module Bienvenue'],
    ['bot nommé, un module, simple', bot('Gazette', 'modules', 'Bienvenue'), reglages('simple'), 'Gazette', 'Bienvenue'],
    ['bot nommé, un module, détendu', bot('Gazette', 'modules', 'Bienvenue'), reglages('detendu'), 'Bichonne Gazette', 'Côté Bienvenue'],
    ['nom caché, phrase, profil', bot('Gazette', 'profil'), reglages('phrase', false), 'Règle un bot', 'Son profil'],
    ['bot partagé jamais nommé', bot(null, 'profil'), reglages('detendu', true), 'Bichonne un bot', 'Lui refait une beauté'],
    ['bot partagé, simple', bot(null, 'statistiques'), reglages('simple'), 'Un bot', null],
  ])('%s', (_nom, emplacement, r, details, etat) => {
    expect(lignesDuStatut(emplacement, r)).toEqual({ details, etat });
  });

  it('réglages par défaut, boutique : actif, « Boutique », pas de seconde ligne, les deux boutons', () => {
    expect(statutPour({ section: 'boutique' }, lireLesReglages(null))).toEqual({
      actif: true,
      details: 'Boutique',
      etat: null,
      boutons: [
        ['Télécharger', 'https://127.0.0.1:8444/telecharger'],
        ['Support', 'https://discord.com/invite/quillmoor'],
      ],
    });
  });

  it('éteint : le statut part quand même, avec actif faux', () => {
    expect(statutPour({ section: 'logs' }, { actif: false, facon: 'phrase', nomDuBot: true })).toMatchObject({
      actif: false,
      details: 'Lit les logs',
    });
  });

  it('en anglais, les textes passent par la traduction', () => {
    reglerLaLangue('en');
    expect(lignesDuStatut(bot('Gazette', 'modules'), reglages('detendu'))).toEqual({
      details: 'Pampering Gazette',
      etat: 'Looking around the modules',
    });
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { reglerLaLangue } from '../commun/langue';
import { rangeesDuDiagnostic, texteDuDiagnostic, type RapportDeDiagnostic } from './diagnostic';

const rapport = (): RapportDeDiagnostic => ({
  programme: { version: '0.1.174', identifiant: 'fr.brenvik.dashboard', systeme: 'Linux 6.1.0 x86_64, Debian GNU/Linux 12' },
  interface: {
    servie: '0.3.0',
    aLEssai: false,
    telechargement: true,
    stockees: ['0.3.0', '0.2.5'],
    confirmee: '0.3.0',
    essai: null,
    refusees: [
      { version: '0.2.5', raison: "2027-01-05T01:48:44.007Z 42 [interface] 0.2.5 refusee : la page n'a pas demarre en 30 s, redemarrage" },
      { version: '0.2.1', raison: null },
    ],
    derniereLigne: null,
  },
  maj: {
    etape: null,
    derniereLigne: '2027-01-05T01:48:40.000Z 42 [maj] a jour au lancement',
    refusees: [{ version: '0.1.175', raison: 'arret avec le statut 3' }],
  },
  jeton: { nom: 'Secret Service', lieu: 'coffre', erreur: null },
  plateau: { hote: true },
  liens: { schema: 'brenvik', enregistres: true, detail: null },
  affichage: { serveur: 'X11', moteur: 'WebKitGTK 2.48.1' },
  journal: { fichier: '/home/a/.local/state/fr.brenvik.dashboard/journal.log', erreur: null },
});

const valeur = (r: RapportDeDiagnostic, titre: string) => rangeesDuDiagnostic(r).find((x) => x.titre === titre)?.valeurs;

describe('les rangées du diagnostic', () => {
  afterEach(() => reglerLaLangue('fr'));

  it('disent chaque fait du rapport', () => {
    const r = rapport();
    expect(valeur(r, 'Programme')).toEqual(['Quillmoor 0.1.174']);
    expect(valeur(r, 'Interface servie')).toEqual(['0.3.0']);
    expect(valeur(r, 'Interfaces téléchargées')).toEqual(['0.3.0, 0.2.5', 'confirmée : 0.3.0']);
    expect(valeur(r, 'Interfaces refusées')).toEqual([
      "0.2.5 refusee : la page n'a pas demarre en 30 s, redemarrage (2027-01-05 01:48:44 UTC)",
      '0.2.1 : raison absente du journal',
    ]);
    expect(valeur(r, 'Dernière recherche de mise à jour')).toEqual(['a jour au lancement (2027-01-05 01:48:40 UTC)']);
    expect(valeur(r, 'Versions refusées ou annulées')).toEqual(['0.1.175 : arret avec le statut 3']);
    expect(valeur(r, 'Jeton de connexion')).toEqual(['gardé par Secret Service']);
    expect(valeur(r, 'Zone de notification')).toEqual(['présente']);
    expect(valeur(r, 'Liens brenvik://')).toEqual(['ouverts par ce programme']);
    expect(valeur(r, 'Affichage')).toEqual(['X11']);
    expect(valeur(r, 'Moteur web')).toEqual(['WebKitGTK 2.48.1']);
    expect(valeur(r, 'Journal')).toEqual(['/home/a/.local/state/fr.brenvik.dashboard/journal.log']);
  });

  it.each<[string, (r: RapportDeDiagnostic) => void, string, string[]]>([
    ['les pages du programme', (r) => (r.interface.servie = null), 'Interface servie', ['celle du programme']],
    ['une interface à l’essai', (r) => (r.interface.aLEssai = true), 'Interface servie', ['0.3.0, à l’essai']],
    ['le téléchargement coupé', (r) => (r.interface.telechargement = false), 'Interfaces téléchargées', ['téléchargement coupé']],
    ['un coffre verrouillé', (r) => (r.jeton = { nom: 'Secret Service', lieu: 'indisponible', erreur: 'Cannot unlock' }), 'Jeton de connexion', ['Secret Service verrouillé ou absent : Cannot unlock']],
    ['l’ancien fichier', (r) => (r.jeton.lieu = 'fichier'), 'Jeton de connexion', ['dans l’ancien fichier, pas encore dans Secret Service']],
    ['pas de jeton', (r) => (r.jeton.lieu = 'aucun'), 'Jeton de connexion', ['aucun jeton gardé']],
    ['pas d’hôte', (r) => (r.plateau.hote = false), 'Zone de notification', ['absente : l’icône ne s’affiche pas']],
    ['un hôte inconnu', (r) => (r.plateau.hote = null), 'Zone de notification', ['inconnu']],
    ['des liens ailleurs', (r) => (r.liens = { schema: 'brenvik', enregistres: false, detail: 'autre.desktop' }), 'Liens brenvik://', ['pas ouverts par ce programme : autre.desktop']],
    ['une mise à jour échouée', (r) => (r.maj.etape = { etape: 'echec', version: '0.1.175', part: null, erreur: 'disque plein' }), 'Dernière recherche de mise à jour', ['la version 0.1.175 a échoué : disque plein', 'a jour au lancement (2027-01-05 01:48:40 UTC)']],
    ['un journal non écrit', (r) => (r.journal.erreur = 'mkdir : refus'), 'Journal', ['/home/a/.local/state/fr.brenvik.dashboard/journal.log (non écrit : mkdir : refus)']],
  ])('%s', (_, changer, titre, attendu) => {
    const r = rapport();
    changer(r);
    expect(valeur(r, titre)).toEqual(attendu);
  });

  it('en anglais, chaque titre et chaque mot sont traduits', () => {
    reglerLaLangue('en');
    const r = rapport();
    r.jeton.lieu = 'aucun';
    const rangees = rangeesDuDiagnostic(r);
    expect(rangees.map((x) => x.titre)).toEqual([
      'Program', 'System', 'Interface served', 'Downloaded interfaces', 'Refused interfaces', 'Last update check',
      'Versions refused or undone', 'Sign-in token', 'Notification area', 'brenvik:// links', 'Display', 'Web engine', 'Log',
    ]);
    expect(valeur(r, 'Sign-in token')).toEqual(['no token kept']);
    expect(valeur(r, 'Downloaded interfaces')).toEqual(['0.3.0, 0.2.5', 'confirmed: 0.3.0']);
    expect(texteDuDiagnostic(rangees, new Date('2027-01-05T02:00:00Z'))).toMatch(
      /^Quillmoor — Diagnostics\nReport of 2027-01-05T02:00:00.000Z\n\nProgram : Quillmoor 0.1.174\n/,
    );
  });

  it('le texte reprend chaque rangée, valeurs jointes', () => {
    const texte = texteDuDiagnostic(rangeesDuDiagnostic(rapport()), new Date('2027-01-05T02:00:00Z'));
    expect(texte).toContain('Interfaces téléchargées : 0.3.0, 0.2.5 · confirmée : 0.3.0\n');
    expect(texte.split('\n').length).toBe(3 + 13 + 1);
  });
});

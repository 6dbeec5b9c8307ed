import { describe, expect, it } from 'vitest';
import { fermeture, poids, referencesDeLaPage, type Fichier } from './premier-ecran.ts';

// The main page's script shares `commun.js` with the door's; the door has a
// sheet of its own and fetches the sheet of bots later (not counted).
const FICHIERS = new Map<string, Fichier>([
  ['assets/index.js', { octets: 1000, imports: ['assets/commun.js'], css: ['assets/index.css'] }],
  ['assets/commun.js', { octets: 100, imports: [], css: [] }],
  ['assets/index.css', { octets: 50, imports: [], css: [] }],
  ['assets/Porte.js', { octets: 200, imports: ['assets/index.js', 'assets/commun.js'], css: ['assets/Porte.css'] }],
  ['assets/Porte.css', { octets: 20, imports: [], css: [] }],
  ['assets/Fiche.js', { octets: 5000, imports: ['assets/index.js'], css: [] }],
  ['assets/lancement.css', { octets: 7, imports: [], css: [] }],
]);

describe('poids du premier écran', () => {
  it.each([
    { cas: 'la page seule', depart: ['assets/index.js', 'assets/index.css'], attendu: 1150 },
    { cas: 'la porte, le script commun compté une fois', depart: ['assets/index.js', 'assets/Porte.js'], attendu: 1370 },
    { cas: 'avec la feuille du lancement', depart: ['assets/lancement.css', 'assets/Porte.js'], attendu: 1377 },
  ])('$cas', ({ depart, attendu }) => {
    expect(poids(FICHIERS, fermeture(FICHIERS, depart))).toBe(attendu);
  });

  it('les scripts et feuilles d’une page construite, sans icône ni adresse externe', () => {
    const html = `<!doctype html><html><head>
      <link rel="icon" type="image/svg+xml" href="/marque.svg" />
      <script type="module" crossorigin src="/assets/index-A1.js"></script>
      <link rel="modulepreload" crossorigin href="/assets/commun-B2.js">
      <link rel="stylesheet" crossorigin href="/assets/index-C3.css">
      <link href="/assets/autre-D4.css?v=2" rel="stylesheet">
      <script src="https://exemple.fr/externe.js"></script>
      <script>window.enLigne = true</script>
    </head></html>`;
    expect(referencesDeLaPage(html).sort()).toEqual(['assets/autre-D4.css', 'assets/commun-B2.js', 'assets/index-A1.js', 'assets/index-C3.css']);
  });
});

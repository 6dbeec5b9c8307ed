import AxeBuilder from '@axe-core/playwright';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { DOSSIER_DES_CAPTURES, preparerLeBanc, ouvrir, type Banc } from './banc';
import { ouvrirLeParcours, PARCOURS, type Langue } from './ecrans';

let banc: Banc;
preparerLeBanc((b) => (banc = b));

// Moderate findings accepted on purpose, rule by rule, with the reason.
// None today; anything else at that level fails, as do all serious and
// critical ones.
const MODERES_ADMIS: Record<string, string> = {};

const CAS = (['fr', 'en'] as Langue[]).flatMap((langue) => PARCOURS.map((parcours) => ({ langue, parcours, nom: parcours.nom })));

interface Constat {
  ecran: string;
  regle: string;
  impact: string | null | undefined;
  cibles: string[];
}

it.each(CAS)('axe : $nom ($langue)', async ({ langue, parcours }) => {
  const o = await ouvrirLeParcours(banc, parcours, langue);
  const { page, contexte } = o;
  const constats: Constat[] = [];
  for (const ecran of parcours.ecrans) {
    await ecran.aller(o);
    expect(await page.locator('html').getAttribute('lang'), ecran.nom).toBe(langue);
    const resultat = await new AxeBuilder({ page }).withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice']).analyze();
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `a11y-${ecran.nom}-${langue}.png`) });
    for (const v of resultat.violations) {
      constats.push({
        ecran: ecran.nom,
        regle: v.id,
        impact: v.impact,
        cibles: v.nodes.map((n) => `${n.target.join(' ')} — ${n.failureSummary?.split('\n')[1]?.trim() ?? ''}`),
      });
    }
    await ecran.quitter?.(o);
  }
  await contexte.close();
  const graves = constats.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  const moderes = constats.filter((v) => v.impact === 'moderate' && MODERES_ADMIS[v.regle] === undefined);
  expect(graves).toEqual([]);
  expect(moderes).toEqual([]);
});

// Animated elements and the animation each runs when motion is welcome.
const ANIMES = [
  { ou: 'attente du navigateur', selecteur: '.pastille-navigateur', animation: 'tourne' },
  { ou: 'mise à jour en cours', selecteur: '#maj-en-cours .pulse', animation: 'pulse' },
  { ou: 'lancement', selecteur: '.marque', animation: 'entree' },
];

it.each([
  { preference: 'no-preference' as const, reduit: false },
  { preference: 'reduce' as const, reduit: true },
])('mouvement réduit ($preference) : les animations s’arrêtent quand il est demandé', async ({ preference, reduit }) => {
  const { page, emettre, contexte } = await ouvrir(banc, preference === 'reduce' ? { reducedMotion: 'reduce' } : {});
  const animation = (selecteur: string) =>
    page.locator(selecteur).first().evaluate((e) => {
      const s = getComputedStyle(e);
      return { nom: s.animationName, duree: s.animationDuration };
    });
  const vues: Record<string, { nom: string; duree: string }> = {};

  await page.getByRole('button', { name: 'Me connecter', exact: true }).click();
  await page.locator(ANIMES[0]!.selecteur).waitFor();
  vues[ANIMES[0]!.ou] = await animation(ANIMES[0]!.selecteur);
  const transition = await page.getByRole('button', { name: 'Rouvrir la page' }).evaluate((e) => getComputedStyle(e).transitionDuration);

  await emettre('maj:lancement', { etape: 'telecharge', version: '0.1.175', part: 0.1 });
  await page.locator(ANIMES[1]!.selecteur).waitFor();
  vues[ANIMES[1]!.ou] = await animation(ANIMES[1]!.selecteur);

  await page.goto(`${banc.pages}/lancement.html`);
  await page.locator(ANIMES[2]!.selecteur).waitFor();
  vues[ANIMES[2]!.ou] = await animation(ANIMES[2]!.selecteur);
  await contexte.close();

  for (const { ou, animation: nom } of ANIMES) {
    if (reduit) expect(vues[ou]!.nom, ou).toBe('none');
    else expect(vues[ou], ou).toEqual({ nom, duree: expect.not.stringMatching(/^0s$/) as unknown as string });
  }
  expect(transition === '0s' || /^0s(, 0s)*$/.test(transition)).toBe(reduit);
});

// Keyboard-only journeys: Tab / Shift+Tab in reading order, Enter and Space to
// act, a visible focus ring, dialogs that hold focus, and Ctrl+F.

import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { ANGLAIS } from './anglais';
import { DOSSIER_DES_CAPTURES, jetonDeDemo, preparerLeBanc, ouvrir, type Banc } from './banc';
import { garde, type Langue } from './ecrans';

let banc: Banc;
preparerLeBanc((b) => (banc = b));

interface Focalise {
  texte: string;
  id: string;
  x: number;
  y: number;
  contour: string; // computed outline: style and width
}

const focalise = (page: Page) =>
  page.evaluate((): Focalise | null => {
    const e = document.activeElement;
    if (!(e instanceof HTMLElement) || e === document.body) return null;
    const r = e.getBoundingClientRect();
    const s = getComputedStyle(e);
    // The text a screen reader says: what is hidden from it left out.
    const morceaux: string[] = [];
    const parcours = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let n = parcours.nextNode(); n !== null; n = parcours.nextNode()) {
      if (n.parentElement?.closest('[aria-hidden="true"]') === null) morceaux.push(n.textContent ?? '');
    }
    const etiquette = 'labels' in e ? (e.labels as NodeListOf<HTMLLabelElement> | null)?.[0]?.textContent : null;
    const nom = e.getAttribute('aria-label') ?? etiquette ?? morceaux.join(' ');
    return { texte: nom.replace(/\s+/g, ' ').trim(), id: e.id, x: r.left, y: r.top, contour: `${s.outlineStyle} ${s.outlineWidth}` };
  });

// Presses Tab until the focused element's text matches; every stop on the way
// must show a focus ring. Returns the stops.
async function tabulerJusqua(page: Page, cible: RegExp, touche = 'Tab', maximum = 40): Promise<Focalise[]> {
  const arrets: Focalise[] = [];
  for (let i = 0; i < maximum; i++) {
    await page.keyboard.press(touche);
    const f = await focalise(page);
    if (f === null) continue;
    arrets.push(f);
    expect(f.contour, `anneau de focus sur « ${f.texte} »`).toMatch(/^(solid|auto) ([2-9]|\d\d)/);
    if (cible.test(f.texte)) return arrets;
  }
  throw new Error(`« ${cible} » jamais atteint au clavier : ${arrets.map((a) => a.texte).join(' | ')}`);
}

// Reading order: each stop is below the previous one, or on the same line and
// to its right (a few pixels of slack for alignment).
function dansLOrdreDeLecture(arrets: Focalise[]): void {
  for (let i = 1; i < arrets.length; i++) {
    const [a, b] = [arrets[i - 1]!, arrets[i]!];
    const memeLigne = Math.abs(a.y - b.y) < 8;
    expect(memeLigne ? b.x >= a.x - 4 : b.y > a.y, `« ${a.texte} » puis « ${b.texte} »`).toBe(true);
  }
}

// The journeys run in each language the pages speak: `dire` gives a text as
// the page shows it in `langue` (a missing English text fails the test).
function parleur(langue: Langue) {
  return (francais: string, ...valeurs: (string | number)[]): string => {
    const texte = langue === 'fr' ? francais : ANGLAIS[francais];
    if (texte === undefined) throw new Error(`pas de texte anglais pour « ${francais} »`);
    let i = 0;
    return texte.replace(/\{\}/g, () => String(valeurs[i++]));
  };
}
const echapper = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const exactement = (s: string) => new RegExp(`^${echapper(s)}$`);
const debut = (s: string) => new RegExp(`^${echapper(s)}`);

describe.each(['fr', 'en'] as Langue[])('au clavier (%s)', (langue) => {
  const dire = parleur(langue);

  // A window in `langue`: stored for the page, and the account's preference on
  // the service (which wins once the account is read).
  async function ouvrirDansLaLangue(connecte: boolean) {
    // The account signed in by a journey is the demo's one: its preference too.
    const jeton = await jetonDeDemo(banc);
    await banc.api('PUT', '/api/account/preferences', jeton, { langue });
    return ouvrir(banc, {
      jeton: connecte ? jeton : null,
      ...(connecte ? { taille: { width: 1280, height: 800 } } : {}),
      avant: async (c) => {
        await c.addInitScript((l) => localStorage.setItem('quillmoor.langue', l), langue);
      },
    });
  }

  it('connexion par le téléphone au clavier seul, annoncée étape par étape', async () => {
    const { page, contexte } = await ouvrirDansLaLangue(false);
    await page.locator('.choix').waitFor();
    const arrets = await tabulerJusqua(page, exactement(dire('Me connecter avec mon téléphone')));
    expect(arrets.map((a) => a.texte)).toEqual([dire('Me connecter'), dire('Me connecter avec mon téléphone')]);
    dansLOrdreDeLecture(arrets);
    // Shift+Tab goes back the same way.
    await page.keyboard.press('Shift+Tab');
    expect((await focalise(page))?.texte).toBe(dire('Me connecter'));
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');

    const annonce = page.locator('#etape-connexion[aria-live="polite"]');
    // Each step is said as one sentence, without the buttons around it.
    const ditEnfin = (texte: string) => expect.poll(() => annonce.textContent(), { timeout: 30_000 }).toBe(texte);
    await ditEnfin(dire("Scannez avec l'app Quillmoor"));
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `clavier-telephone-${langue}.png`) });
    // The code is an image with a name; Cancel is next in line.
    expect(await page.getByRole('img', { name: dire('Code à scanner') }).count()).toBe(1);
    await tabulerJusqua(page, exactement(dire('Annuler')), 'Tab', 3);

    const { appairages } = (await banc.controle('/demo/appairages')) as { appairages: { id: string; nombre: number }[] };
    const [demande] = appairages;
    await banc.controle(`/demo/appairage/${demande!.id}/lire`, {});
    await ditEnfin(dire('Confirmez sur votre téléphone'));
    await banc.controle(`/demo/appairage/${demande!.id}/revendiquer`, {});
    await ditEnfin(dire('Touchez ce nombre sur votre téléphone : {}', demande!.nombre));
    await banc.controle(`/demo/appairage/${demande!.id}/approuver`, {});
    await page.getByRole('heading', { name: dire('Vos bots') }).waitFor();
    await contexte.close();
  });

  it('ouvrir un bot arrêté et le démarrer au clavier ; onglets aux flèches', async () => {
    const { page, contexte } = await ouvrirDansLaLangue(true);
    await page.locator('[data-bot="3"]').waitFor();
    const arrets = await tabulerJusqua(page, /^Tempête/);
    expect(arrets.map((a) => a.texte).slice(0, 4)).toEqual([dire('Accueil'), dire('Support'), dire('Réglages'), 'Camille']);
    // The state is said in words, not only by the dot's colour.
    expect(arrets.at(-1)!.texte).toContain(dire('Arrêté sur une erreur'));
    dansLOrdreDeLecture(arrets.slice(4));
    await page.keyboard.press('Enter');

    await page.getByRole('heading', { name: 'Tempête' }).waitFor();
    await tabulerJusqua(page, exactement(dire('Démarrer')));
    await page.keyboard.press('Space');
    const arreter = page.getByRole('button', { name: dire('Arrêter') });
    await arreter.waitFor();
    await page.locator('.entete-fiche').getByText(dire('En ligne')).waitFor();
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `clavier-fiche-${langue}.png`) });

    // Tabs: only the selected one is in the Tab order; the arrows move between them.
    await page.getByRole('tab', { name: dire('Profil') }).focus();
    await page.keyboard.press('ArrowRight');
    const modules = page.getByRole('tab', { name: dire('Modules') });
    expect(await modules.getAttribute('aria-selected')).toBe('true');
    expect((await focalise(page))?.texte).toBe(dire('Modules'));
    await page.getByRole('tabpanel', { name: dire('Modules') }).getByRole('button', { name: /Bienvenue/ }).waitFor();
    await page.keyboard.press('Home');
    expect((await focalise(page))?.texte).toBe(dire('Profil'));
    expect(await page.getByRole('tab', { name: dire('Profil') }).getAttribute('aria-selected')).toBe('true');

    // Back to the list, where the bot now says it is online.
    await tabulerJusqua(page, new RegExp(`${echapper(dire('Vos bots'))}$`), 'Shift+Tab');
    await page.keyboard.press('Enter');
    await page.locator('[data-bot="3"]').getByText(dire('En ligne')).waitFor({ timeout: 10_000 });
    await contexte.close();
  });

  it('le dialogue de sortie au clavier : focus sur « Rester », piégé, Échap, retour du focus, puis « Abandonner »', async () => {
    const { page, appels, emettre, contexte } = await ouvrirDansLaLangue(true);
    await page.locator('[data-bot="1"]').waitFor();
    await tabulerJusqua(page, /^Gazette/);
    await page.keyboard.press('Enter');
    await page.getByRole('tab', { name: dire('Profil') }).waitFor();
    await tabulerJusqua(page, exactement(dire('Profil')));
    await page.keyboard.press('ArrowRight');
    await tabulerJusqua(page, /^Bienvenue/);
    await page.keyboard.press('Enter');
    await tabulerJusqua(page, debut(dire('Message')));
    await page.keyboard.press('End');
    await page.keyboard.type(' À bientôt.');
    await garde(page);

    await emettre('bureau:quitter', null);
    const dialogue = page.getByRole('alertdialog', { name: dire('Enregistrer les modifications de « {} » ?', 'Bienvenue') });
    await dialogue.waitFor();
    expect(await dialogue.getAttribute('aria-modal')).toBe('true');
    await expect.poll(async () => (await focalise(page))?.id).toBe('quitter-rester');
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `clavier-quitter-${langue}.png`) });
    // Tab goes round the three answers and never leaves the dialog.
    const tour: string[] = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press('Tab');
      tour.push((await focalise(page))!.texte);
    }
    expect(tour).toEqual([dire('Abandonner'), dire('Enregistrer'), dire('Rester'), dire('Abandonner')]);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    expect((await focalise(page))?.texte).toBe(dire('Enregistrer'));
    // Behind it, the screen cannot be reached.
    expect(await page.locator('.ecran').evaluate((e) => (e as HTMLElement).inert)).toBe(true);

    await page.keyboard.press('Escape');
    await dialogue.waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('message-bienvenue');
    expect((await appels()).map((a) => a.commande)).not.toContain('process:exit');

    await emettre('bureau:quitter', null);
    await dialogue.waitFor();
    await expect.poll(async () => (await focalise(page))?.id).toBe('quitter-rester');
    await page.keyboard.press('Tab');
    expect((await focalise(page))?.texte).toBe(dire('Abandonner'));
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => (window as unknown as { __appels: { commande: string }[] }).__appels.some((a) => a.commande === 'process:exit'));
    await contexte.close();
  });

  it('les superpositions de mise à jour : le focus y entre, y reste, et revient', async () => {
    const { page, emettre, contexte } = await ouvrirDansLaLangue(true);
    await page.locator('[data-bot="1"]').waitFor();
    await tabulerJusqua(page, exactement(dire('Réglages')));

    // A failed install at launch: a dialog closed by Escape.
    await emettre('maj:lancement', { etape: 'echec', version: '0.1.175', part: null, erreur: 'disque plein' });
    const echec = page.getByRole('alertdialog', { name: dire('La version {} n’a pas été installée', '0.1.175') });
    await echec.waitFor();
    // Focus moves in once the dialog has rendered.
    await expect.poll(async () => (await focalise(page))?.texte).toBe(dire('Compris'));
    await page.keyboard.press('Tab');
    expect((await focalise(page))?.texte).toBe(dire('Compris'));
    await page.keyboard.press('Escape');
    await echec.waitFor({ state: 'detached' });
    await expect.poll(async () => (await focalise(page))?.texte).toBe(dire('Réglages'));

    // An install under way: nothing to answer, focus held by the overlay, which
    // says where the install is; Escape does not close it.
    await emettre('maj:lancement', { etape: 'telecharge', version: '0.1.175', part: 0.4 });
    const attente = page.getByRole('dialog', { name: dire('Téléchargement de la {}…', '0.1.175') });
    await attente.waitFor();
    await page.getByRole('status').filter({ hasText: '40 %' }).waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('maj-en-cours');
    for (const touche of ['Tab', 'Shift+Tab', 'Escape']) {
      await page.keyboard.press(touche);
      expect(await page.evaluate(() => document.activeElement?.id)).toBe('maj-en-cours');
    }
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `clavier-maj-${langue}.png`) });
    await contexte.close();
  });

  it('Ctrl+F atteint la recherche de la page, Échap la ferme ; le menu du compte se ferme à Échap', async () => {
    const { page, contexte } = await ouvrirDansLaLangue(true);
    await page.locator('[data-bot="1"]').waitFor();
    await tabulerJusqua(page, /^Camille$/);
    await page.keyboard.press('Enter');
    const compte = page.getByRole('button', { name: 'Camille' });
    expect(await compte.getAttribute('aria-expanded')).toBe('true');
    await tabulerJusqua(page, exactement(dire('Se déconnecter')), 'Tab', 2);
    await page.keyboard.press('Escape');
    expect(await compte.getAttribute('aria-expanded')).toBe('false');
    expect((await focalise(page))?.texte).toBe('Camille');

    await page.keyboard.press('Control+f');
    // The field takes focus once shown.
    await page.waitForFunction(() => document.activeElement?.id === 'recherche');
    await page.keyboard.type('Plume');
    await page.getByRole('search', { name: dire('Rechercher dans la page') }).getByText(dire('{} résultat', 1)).waitFor();
    await page.keyboard.press('Escape');
    expect(await page.locator('#recherche').count()).toBe(0);
    await contexte.close();
  });
});

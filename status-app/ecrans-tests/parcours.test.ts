// A user's day, by keyboard and in each language: the focus follows the
// screens, Escape and Alt+Left go back, an unsaved edit is never dropped by
// a change of screen, the application's keys (Ctrl+Q, Ctrl+W, zoom kept for
// the next launch), the support screen and a release offer.

import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { ANGLAIS } from './anglais';
import { DOSSIER_DES_CAPTURES, jetonDeDemo, ouvrir, preparerLeBanc, type Banc } from './banc';
import type { Langue } from './ecrans';

let banc: Banc;
preparerLeBanc((b) => (banc = b));

// Texts that come with a screen's own script.
const A_PART: Record<string, string> = {
  'Rejoindre le serveur Discord': 'Join the Discord server',
  'intégrée au programme': 'built into the program',
  'Mise à jour {}': 'Update {}',
  'Nouveautés de la {}': 'What is new in {}',
  Programme: 'Program',
};

function parleur(langue: Langue) {
  return (francais: string, ...valeurs: (string | number)[]): string => {
    const texte = langue === 'fr' ? francais : (ANGLAIS[francais] ?? A_PART[francais]);
    if (texte === undefined) throw new Error(`pas de texte anglais pour « ${francais} »`);
    let i = 0;
    return texte.replace(/\{\}/g, () => String(valeurs[i++]));
  };
}

const focus = (page: Page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    return e === null || e === document.body ? null : { balise: e.tagName.toLowerCase(), texte: (e.textContent ?? '').replace(/\s+/g, ' ').trim() };
  });
const commandes = async (page: Page) =>
  (await page.evaluate(() => (window as unknown as { __appels: { commande: string; args: Record<string, unknown> }[] }).__appels.map((a) => ({ ...a })))).map(
    (a) => a.commande,
  );

describe.each(['fr', 'en'] as Langue[])('%s', (langue) => {
  const dire = parleur(langue);

  async function ouvrirDansLaLangue(options: { connecte: boolean; reponses?: Record<string, unknown> }) {
    const jeton = await jetonDeDemo(banc);
    await banc.api('PUT', '/api/account/preferences', jeton, { langue });
    return ouvrir(banc, {
      jeton: options.connecte ? jeton : null,
      ...(options.connecte ? { taille: { width: 1280, height: 800 } } : {}),
      ...(options.reponses !== undefined ? { reponses: options.reponses } : {}),
      avant: async (c) => {
        await c.addInitScript((l) => localStorage.setItem('quillmoor.langue', l), langue);
      },
    });
  }

  it('le focus suit les écrans ; Échap et Alt+Gauche reviennent à la liste ; Échap annule l’appairage', async () => {
    const { page, contexte } = await ouvrirDansLaLangue({ connecte: true });
    await page.locator('[data-bot="2"]').waitFor();
    await page.locator('[data-bot="2"]').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => focus(page)).toEqual({ balise: 'h1', texte: 'Plume' });
    await page.keyboard.press('Escape');
    await expect.poll(() => focus(page)).toEqual({ balise: 'h1', texte: dire('Vos bots') });

    await page.locator('[data-bot="1"]').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => focus(page)).toEqual({ balise: 'h1', texte: 'Gazette' });
    await page.keyboard.press('Alt+ArrowLeft');
    await expect.poll(() => focus(page)).toEqual({ balise: 'h1', texte: dire('Vos bots') });

    await page.getByRole('button', { name: dire('Réglages') }).click();
    await expect.poll(async () => (await focus(page))?.balise).toBe('h1');
    await page.getByRole('button', { name: dire('Support') }).click();
    await expect.poll(() => focus(page)).toEqual({ balise: 'h1', texte: dire('Support') });

    // Signing out: the door's heading.
    await page.getByRole('button', { name: 'Camille' }).click();
    await page.getByRole('button', { name: dire('Se déconnecter') }).click();
    await expect.poll(() => focus(page)).toEqual({ balise: 'h2', texte: dire('Bon retour parmi nous') });

    // Phone pairing: its panel's heading, Escape cancels, the door's heading again.
    await page.getByRole('button', { name: dire('Me connecter avec mon téléphone') }).click();
    await expect.poll(() => focus(page)).toEqual({ balise: 'h2', texte: dire("Scannez avec l'app Quillmoor") });
    await page.keyboard.press('Escape');
    await page.locator('.panneau-telephone').waitFor({ state: 'detached' });
    await expect.poll(() => focus(page)).toEqual({ balise: 'h2', texte: dire('Bon retour parmi nous') });
    await contexte.close();
  });

  it('une modification non enregistrée : changer d’écran demande d’abord, avec le dialogue de sortie', async () => {
    const { page, contexte } = await ouvrirDansLaLangue({ connecte: true });
    await page.locator('[data-bot="1"]').click();
    await page.getByRole('tab', { name: dire('Modules') }).click();
    await page.getByRole('button', { name: /Bienvenue/ }).click();
    const message = page.locator('#message-bienvenue');
    await message.fill('Bonjour {membre}, installe-toi !');
    const dialogue = page.getByRole('alertdialog', { name: dire('Enregistrer les modifications de « {} » ?', 'Bienvenue') });

    // Each way out asks; "Stay" keeps the edit where it was.
    const sorties: [string, () => Promise<void>][] = [
      ['la liste', () => page.getByRole('button', { name: dire('Vos bots') }).click()],
      ['un autre onglet', () => page.getByRole('tab', { name: dire('Profil') }).click()],
      ['Support', () => page.getByRole('button', { name: dire('Support') }).click()],
      ['Échap', () => page.keyboard.press('Escape')],
      ['le menu du compte', async () => {
        await page.getByRole('button', { name: 'Camille' }).click();
        await page.getByRole('button', { name: dire('Se déconnecter') }).click();
      }],
    ];
    for (const [nom, sortir] of sorties) {
      if (nom === 'Échap') await message.focus();
      await sortir();
      await dialogue.waitFor();
      await page.getByRole('button', { name: dire('Rester') }).click();
      await dialogue.waitFor({ state: 'detached' });
      expect(await message.inputValue(), nom).toBe('Bonjour {membre}, installe-toi !');
    }
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `parcours-modifications-${langue}.png`) });

    // "Save" saves, then leaves for where the user was going.
    await page.getByRole('button', { name: dire('Support') }).click();
    await dialogue.waitFor();
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `parcours-dialogue-navigation-${langue}.png`) });
    await dialogue.getByRole('button', { name: dire('Enregistrer') }).click();
    await page.getByRole('heading', { name: dire('Support') }).waitFor();
    const { bots } = (await banc.api('GET', '/api/client/bots/1', await jetonDeDemo(banc)).then((r) => ({ bots: [(r as { bot: unknown }).bot] }))) as {
      bots: { modules: { cle: string; message: string }[] }[];
    };
    expect(bots[0]!.modules.find((m) => m.cle === 'bienvenue')?.message).toBe('Bonjour {membre}, installe-toi !');

    // "Discard" drops the edit and leaves.
    await page.getByRole('button', { name: dire('Accueil') }).click();
    await page.locator('[data-bot="1"]').click();
    await page.getByRole('tab', { name: dire('Modules') }).click();
    await page.getByRole('button', { name: /Bienvenue/ }).click();
    await message.fill('brouillon');
    await page.getByRole('button', { name: dire('Vos bots') }).click();
    await dialogue.getByRole('button', { name: dire('Abandonner') }).click();
    await page.getByRole('heading', { name: dire('Vos bots') }).waitFor();
    await contexte.close();
  });

  it('Ctrl+Q passe par la garde, Ctrl+W range la fenêtre, le zoom reste au lancement suivant', async () => {
    const { page, contexte } = await ouvrirDansLaLangue({ connecte: true });
    await page.locator('[data-bot="1"]').waitFor();
    await page.keyboard.press('Control+q');
    await expect.poll(() => commandes(page)).toContain('quitter');
    await page.keyboard.press('Control+w');
    await expect.poll(() => commandes(page)).toContain('window:hide');
    expect(await commandes(page)).not.toContain('process:exit');

    const zoom = () => page.evaluate(() => document.documentElement.style.getPropertyValue('zoom'));
    await page.keyboard.press('Control+Equal');
    await page.keyboard.press('Control+Equal');
    expect(await zoom()).toBe('1.25');
    await page.keyboard.press('Control+Minus');
    expect(await zoom()).toBe('1.1');
    await page.reload();
    await page.locator('[data-bot="1"]').waitFor();
    await expect.poll(zoom).toBe('1.1');
    await page.keyboard.press('Control+0');
    expect(await zoom()).toBe('1');
    await contexte.close();
  });

  it('Support : le serveur Discord en un bouton, les versions du programme et de l’interface côte à côte', async () => {
    for (const [interface_, attendue] of [
      [null, dire('intégrée au programme')],
      ['0.3.9', '0.3.9'],
    ] as const) {
      const { page, contexte } = await ouvrirDansLaLangue({ connecte: true, reponses: { version_interface: interface_ } });
      await page.getByRole('button', { name: dire('Support') }).click();
      await page.getByRole('button', { name: dire('Rejoindre le serveur Discord') }).click();
      await expect
        .poll(async () => (await page.evaluate(() => (window as unknown as { __appels: { commande: string; args: { url?: string } }[] }).__appels.find((a) => a.commande === 'opener:open_url')?.args.url)))
        .toMatch(/^https:\/\/discord\.(com\/invite|gg)\//);
      const versions = page.locator('.versions');
      await versions.getByText('0.1.174').waitFor();
      await versions.getByText(attendue).waitFor();
      if (interface_ === null) await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `support-${langue}.png`) });
      await contexte.close();
    }
  });

  it('une mise à jour dit ce qu’elle est, montre ses notes, et son téléchargement une vraie barre', async () => {
    const { page, emettre, contexte } = await ouvrirDansLaLangue({
      connecte: true,
      reponses: { 'updater:check': { rid: 1, currentVersion: '0.1.174', version: '0.1.175', date: null, body: 'Les fiches disent enfin pourquoi un bot est arrêté.', rawJson: null } },
    });
    const offre = page.getByRole('button', { name: dire('Mise à jour {}', '0.1.175') });
    await offre.waitFor();
    expect(await offre.getAttribute('title')).toBeNull(); // no tooltip left on screen
    await offre.click();
    const notes = page.getByRole('region', { name: dire('Nouveautés de la {}', '0.1.175') });
    await notes.getByText('Les fiches disent enfin pourquoi un bot est arrêté.').waitFor();
    await notes.getByRole('button', { name: dire('Installer Quillmoor {}', '0.1.175') }).waitFor();
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `maj-offre-${langue}.png`) });
    await page.keyboard.press('Escape');
    await notes.waitFor({ state: 'detached' });

    await emettre('maj:lancement', { etape: 'telecharge', version: '0.1.175', part: 0.4 });
    const barre = page.getByRole('progressbar');
    await barre.waitFor();
    expect(await barre.evaluate((b) => (b as HTMLProgressElement).value)).toBe(40);
    await page.getByRole('status').filter({ hasText: '40 %' }).waitFor();
    // Centred: the bar's middle is the window's.
    const { milieu, largeur } = await barre.evaluate((b) => {
      const r = b.getBoundingClientRect();
      return { milieu: r.left + r.width / 2, largeur: innerWidth };
    });
    expect(Math.abs(milieu - largeur / 2)).toBeLessThan(2);
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `maj-barre-${langue}.png`) });
    await contexte.close();
  });
});

// What the bot sheets and the sign-in screen say when things go wrong, in
// French and English: a bot's error in words, stopping asked twice, a sheet
// or a list that the service did not answer, a refused pasted code, and a
// browser that cannot be started.

import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { ANGLAIS } from './anglais';
import { ANGLAIS_DE_LA_FICHE } from '../src/ecrans/anglais-de-la-fiche';
import { DOSSIER_DES_CAPTURES, jetonDeDemo, ouvrir, preparerLeBanc, type Banc } from './banc';
import type { Langue } from './ecrans';

let banc: Banc;
preparerLeBanc((b) => (banc = b));

const TEXTES_A_PART: Record<string, string> = {
  ...ANGLAIS_DE_LA_FICHE,
  'État inconnu': 'State unknown',
  'Ouvrez cette adresse dans votre navigateur :': 'Open this address in your browser:',
};

function parleur(langue: Langue) {
  return (francais: string, ...valeurs: (string | number)[]): string => {
    const texte = langue === 'fr' ? francais : (ANGLAIS[francais] ?? TEXTES_A_PART[francais]);
    if (texte === undefined) throw new Error(`pas de texte anglais pour « ${francais} »`);
    let i = 0;
    return texte.replace(/\{\}/g, () => String(valeurs[i++]));
  };
}

const texteDuFocus = (page: Page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? null);

describe.each(['fr', 'en'] as Langue[])('%s', (langue) => {
  const dire = parleur(langue);

  async function ouvrirDansLaLangue(connecte: boolean, reponses?: Record<string, unknown>) {
    const jeton = await jetonDeDemo(banc);
    await banc.api('PUT', '/api/account/preferences', jeton, { langue });
    return ouvrir(banc, {
      jeton: connecte ? jeton : null,
      ...(connecte ? { taille: { width: 1280, height: 800 } } : {}),
      ...(reponses !== undefined ? { reponses } : {}),
      avant: async (c) => {
        await c.addInitScript((l) => localStorage.setItem('quillmoor.langue', l), langue);
      },
    });
  }

  it('arrêter un bot en marche se confirme ; Entrée sur la question ne l’arrête pas', async () => {
    const { page, contexte } = await ouvrirDansLaLangue(true);
    await page.locator('[data-bot="1"]').click();
    const arreter = page.getByRole('button', { name: dire('Arrêter'), exact: true });
    await arreter.focus();
    await page.keyboard.press('Enter');
    const question = page.getByRole('group', { name: new RegExp(dire('Arrêter {} ?', 'Gazette').replace('?', '\\?')) });
    await question.waitFor();
    // The focus is on Cancel: a second Enter takes the question away, not the bot.
    await expect.poll(() => texteDuFocus(page)).toBe(dire('Annuler'));
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `fiche-arreter-${langue}.png`) });
    await page.keyboard.press('Enter');
    await question.waitFor({ state: 'detached' });
    await expect.poll(() => texteDuFocus(page)).toBe(dire('Arrêter'));
    const { bots } = (await banc.api('GET', '/api/client/bots', await jetonDeDemo(banc))) as { bots: { id: number; demarre: boolean }[] };
    expect(bots.find((b) => b.id === 1)?.demarre).toBe(true);

    // Escape leaves the question too; "Stop the bot" stops it.
    await page.keyboard.press('Enter');
    await question.waitFor();
    await expect.poll(() => texteDuFocus(page)).toBe(dire('Annuler'));
    await page.keyboard.press('Escape');
    await question.waitFor({ state: 'detached' });
    await arreter.click();
    await page.getByRole('button', { name: dire('Arrêter le bot') }).click();
    await page.getByRole('button', { name: dire('Démarrer') }).waitFor();
    await contexte.close();
  });

  it('la cause d’une erreur dite en mots, avec que faire et de quoi relancer ; chiffres et dates dans la langue', async () => {
    await banc.controle('/demo/bots/1', { demarre: true, en_ligne: false, derniere_erreur: 'jeton_invalide' });
    const { page, contexte } = await ouvrirDansLaLangue(true);
    await page.locator('[data-bot="3"]').click();
    await page.getByText(dire('Discord a refusé le jeton de ce bot.')).waitFor();
    await page.getByText(/portail des développeurs Discord|Discord Developer Portal/).waitFor();
    await page.getByRole('button', { name: dire('Démarrer') }).waitFor();
    expect(await page.locator('.chiffres').textContent()).toContain(langue === 'fr' ? '20 janvier 2025' : '20 January 2025');
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `fiche-erreur-${langue}.png`) });

    // Running but down on an error: offered a restart, which brings it back.
    await page.getByRole('button', { name: dire('Vos bots'), exact: false }).first().click();
    await page.locator('[data-bot="1"]').click();
    expect(await page.locator('.chiffres').textContent()).toContain(langue === 'fr' ? '1\u202f840' : '1,840');
    await page.getByRole('button', { name: dire('Redémarrer') }).click();
    await page.locator('.entete-fiche').getByText(dire('En ligne')).waitFor();
    await contexte.close();
  });

  it('une fiche qui n’a pas chargé : « Réessayer », et elle revient seule avec le réseau ; la liste hors ligne ne dit plus « En ligne »', async () => {
    const { page, contexte } = await ouvrirDansLaLangue(true);
    await page.locator('[data-bot="2"]').getByText(dire('En ligne')).waitFor();
    await banc.controle('/demo/service', { muet: true });
    await page.locator('[data-bot="2"]').click();
    const reessayer = page.getByRole('button', { name: dire('Réessayer') });
    await reessayer.waitFor();
    await banc.controle('/demo/service', { muet: false });
    await reessayer.click();
    await page.getByRole('heading', { name: 'Plume' }).waitFor();

    // Failed again, then back by itself when the system says it is online.
    await page.getByRole('button', { name: dire('Vos bots'), exact: false }).first().click();
    await banc.controle('/demo/service', { muet: true });
    await page.locator('[data-bot="1"]').click();
    await reessayer.waitFor();
    await banc.controle('/demo/service', { muet: false });
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    await page.getByRole('heading', { name: 'Gazette' }).waitFor();

    // Back to the list while the service is silent: no state is shown as current.
    await banc.controle('/demo/service', { muet: true });
    await page.getByRole('button', { name: dire('Vos bots'), exact: false }).first().click();
    const carte = page.locator('[data-bot="2"]');
    await carte.getByText(dire('État inconnu')).waitFor();
    expect(await page.locator('.grille-bots').getByText(dire('En ligne'), { exact: true }).count()).toBe(0);
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `liste-hors-ligne-${langue}.png`) });
    await banc.controle('/demo/service', { muet: false });
    await contexte.close();
  });

  it('un code collé refusé reste dans le champ, et l’attente cesse de tourner', async () => {
    const { page, contexte } = await ouvrirDansLaLangue(false);
    await page.getByRole('button', { name: dire('Me connecter'), exact: true }).click();
    await page.getByRole('heading', { name: dire('Terminez dans votre navigateur') }).waitFor();
    expect(await page.locator('.pastille-navigateur').count()).toBe(1);
    await page.getByRole('button', { name: dire('La page affiche un code à recopier ?') }).click();
    const champ = page.getByRole('textbox', { name: dire('Code affiché par la page') });
    const faute = 'faute-de-frappe.dans-le-code-colle';
    await champ.fill(faute);
    await page.getByRole('button', { name: dire('Valider') }).click();
    await page.getByRole('alert').waitFor();
    expect(await champ.inputValue()).toBe(faute);
    expect(await page.locator('.pastille-navigateur').count()).toBe(0);
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `porte-code-refuse-${langue}.png`) });
    await contexte.close();
  });

  it('un navigateur qui ne démarre pas : le message et l’adresse à ouvrir soi-même', async () => {
    const { page, contexte } = await ouvrirDansLaLangue(false, { 'opener:open_url': { rejet: 'xdg-open introuvable' } });
    await page.getByRole('button', { name: dire('Me connecter'), exact: true }).click();
    await page.getByRole('alert').filter({ hasText: dire("Le navigateur n'a pas pu s'ouvrir.") }).waitFor();
    const adresse = page.getByRole('textbox', { name: dire('Ouvrez cette adresse dans votre navigateur :') });
    await adresse.waitFor();
    expect(await adresse.inputValue()).toMatch(new RegExp(`^${banc.origine.replace(/[.]/g, '\\.')}/account/bureau\\?code_challenge=[A-Za-z0-9_-]{43}&state=[A-Za-z0-9_-]{22}$`));
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `porte-sans-navigateur-${langue}.png`) });
    await contexte.close();
  });

  it('la porte accueille un nouveau venu, salue celui qui revient, et change de langue sur place', async () => {
    const { page, contexte } = await ouvrirDansLaLangue(false);
    await page.getByRole('heading', { name: dire('Bienvenue'), exact: true }).waitFor();
    const autre = langue === 'fr' ? 'English' : 'Français';
    await page.getByRole('button', { name: autre }).click();
    await page.getByRole('heading', { name: langue === 'fr' ? 'Welcome' : 'Bienvenue', exact: true }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe(langue === 'fr' ? 'en' : 'fr');
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `porte-langue-${langue}.png`) });
    await page.evaluate(() => localStorage.setItem('quillmoor.compte.connu', '1'));
    await page.getByRole('button', { name: langue === 'fr' ? 'Français' : 'English' }).click();
    await page.reload();
    await page.getByRole('heading', { name: dire('Bon retour parmi nous') }).waitFor();
    await contexte.close();
  });
});

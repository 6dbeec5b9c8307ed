// The screens the accessibility tests visit, each reached the way a user would
// get there, in either interface language.

import type { BrowserContext, Page } from 'playwright-core';
import { ouvrir, type Banc } from './banc';

export type Langue = 'fr' | 'en';

export interface Ouvert {
  page: Page;
  contexte: BrowserContext;
  emettre: (evenement: string, charge: unknown) => Promise<void>;
}

const visible = (page: Page, selecteur: string) => page.locator(selecteur).first().waitFor();

// From the bot's sheet: the modules tab, then the first module's settings.
async function ouvrirUnModule(page: Page): Promise<void> {
  await page.locator('.onglets [role="tab"]').nth(1).click();
  await page.locator('.liste-modules button.module').first().click();
  await visible(page, '#message-bienvenue');
}

// The shell's guard is armed: a quit request now asks the user.
export const garde = (page: Page) =>
  page.waitForFunction(() =>
    (window as unknown as { __appels: { commande: string; args: { armee?: boolean } }[] }).__appels.some((a) => a.commande === 'garde_armer' && a.args.armee === true),
  );

export interface Parcours {
  nom: string;
  connecte?: boolean; // opens with a valid token
  muet?: boolean; // the service does not answer
  jetonPerime?: boolean; // the stored token is one the service no longer knows
  // Each screen in turn: `aller` brings it up from where the previous one left
  // the window, `quitter` (when there is one) leaves it.
  ecrans: { nom: string; aller(o: Ouvert): Promise<void>; quitter?(o: Ouvert): Promise<void> }[];
}

// Every screen, grouped by how the window opens so each group costs one start.
export const PARCOURS: Parcours[] = [
  {
    nom: 'porte',
    ecrans: [
      { nom: 'porte', aller: ({ page }) => visible(page, '.choix .bouton.principal') },
      {
        nom: 'navigateur',
        async aller({ page }) {
          await page.locator('.choix .bouton.principal').click();
          await visible(page, '.attente h2');
          await page.locator('.attente .bouton.lien.petit').click();
          await visible(page, '#code-colle');
        },
        quitter: ({ page }) => page.locator('.attente .rangee .bouton.lien').click(),
      },
      {
        nom: 'telephone',
        async aller({ page }) {
          await page.locator('.choix .bouton.large').nth(1).click();
          await visible(page, '.panneau-telephone svg.anneaux');
        },
      },
    ],
  },
  { nom: 'session-terminee', jetonPerime: true, ecrans: [{ nom: 'session-terminee', aller: ({ page }) => visible(page, '#erreur-porte') }] },
  { nom: 'injoignable', connecte: true, muet: true, ecrans: [{ nom: 'injoignable', aller: ({ page }) => visible(page, '.injoignable h1') }] },
  {
    nom: 'connecte',
    connecte: true,
    ecrans: [
      { nom: 'tableau', aller: ({ page }) => visible(page, '[data-bot="1"]') },
      {
        nom: 'recherche',
        async aller({ page }) {
          await page.keyboard.press('Control+f');
          await page.locator('#recherche').fill('Plume');
          await visible(page, '.compte-recherche');
        },
        quitter: ({ page }) => page.keyboard.press('Escape'),
      },
      {
        nom: 'menu-du-compte',
        async aller({ page }) {
          await page.locator('.bouton-compte').click();
          await visible(page, '.menu-compte');
        },
        quitter: ({ page }) => page.locator('.bouton-compte').click(),
      },
      {
        nom: 'fiche-profil',
        async aller({ page }) {
          await page.locator('[data-bot="1"]').click();
          await visible(page, '.profil .rangee .bouton');
        },
      },
      { nom: 'fiche-modules', aller: ({ page }) => ouvrirUnModule(page) },
      {
        nom: 'dialogue-quitter',
        async aller({ page, emettre }) {
          await page.locator('#message-bienvenue').fill('Bonjour {membre} !');
          await garde(page);
          await emettre('bureau:quitter', null);
          await visible(page, '#titre-quitter');
        },
        quitter: ({ page }) => page.locator('#quitter-rester').click(),
      },
      {
        // The service refuses the module's message (too long): its error shows under the field.
        nom: 'module-refuse',
        async aller({ page }) {
          await page.locator('#message-bienvenue').fill('x'.repeat(2001));
          await page.locator('.reglage-module .bouton.principal').click();
          await visible(page, '.reglage-module .erreur[role="alert"]');
        },
      },
      {
        // Leaving the sheet with that unsaved message: the same dialog asks
        // first; discarding goes on to the settings.
        nom: 'dialogue-navigation',
        async aller({ page }) {
          await page.locator('.navigation button').nth(2).click();
          await visible(page, '#titre-quitter');
        },
        quitter: ({ page }) => page.locator('.dialogue .rangee .bouton:nth-child(2)').click(),
      },
      {
        nom: 'reglages',
        async aller({ page }) {
          await page.locator('.navigation button').nth(2).click();
          await visible(page, '#alertes-minutes');
        },
      },
      {
        nom: 'support',
        async aller({ page }) {
          await page.locator('.navigation button').nth(1).click();
          await visible(page, 'section.support');
        },
      },
      {
        nom: 'maj-echouee',
        async aller({ emettre, page }) {
          await emettre('maj:lancement', { etape: 'echec', version: '0.1.175', part: null, erreur: 'disque plein' });
          await visible(page, '#titre-echec');
        },
        quitter: ({ page }) => page.locator('.dialogue .bouton.principal').click(),
      },
      {
        nom: 'maj-en-cours',
        async aller({ page, emettre }) {
          await emettre('maj:lancement', { etape: 'telecharge', version: '0.1.175', part: 0.4 });
          await visible(page, '#maj-en-cours');
        },
      },
    ],
  },
];

// Opens a window for `ecran` in `langue`: the stored language for the page,
// and the account's preference on the service (which wins once signed in).
export async function ouvrirLeParcours(
  banc: Banc,
  ecran: Parcours,
  langue: Langue,
  options: { reducedMotion?: 'reduce'; avant?: (c: BrowserContext) => Promise<void> } = {},
): Promise<Ouvert> {
  let jeton: string | null = null;
  if (ecran.connecte === true) {
    jeton = ((await banc.controle('/demo/jeton', {})) as { token: string }).token;
    await banc.api('PUT', '/api/account/preferences', jeton, { langue });
  }
  if (ecran.jetonPerime === true) jeton = 'jeton-que-le-service-ne-connait-plus';
  if (ecran.muet === true) await banc.controle('/demo/service', { muet: true });
  const o = await ouvrir(banc, {
    jeton,
    taille: { width: 1280, height: 800 },
    ...(options.reducedMotion === undefined ? {} : { reducedMotion: options.reducedMotion }),
    avant: async (c) => {
      await c.addInitScript((l) => localStorage.setItem('quillmoor.langue', l), langue);
      await options.avant?.(c);
    },
  });
  return o;
}

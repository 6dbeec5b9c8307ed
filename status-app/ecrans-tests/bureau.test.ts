import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { DOSSIER_DES_CAPTURES, jetonDeDemo, preparerLeBanc, ouvrir, type Appel, type Banc } from './banc';

let banc: Banc;
preparerLeBanc((b) => (banc = b));

const LANCEMENT = /^(fenetre_entree|fenetre_principale|fin_du_lancement)$/;
const lancement = (appels: Appel[]) => appels.filter((a) => LANCEMENT.test(a.commande)).map((a) => a.commande);

// The screens and overlays are scripts of their own: all of them are on their
// way before the first screen, so none shows up later with a blank frame.
it('la porte : pas avant 900 ms, fenetre_entree puis fin_du_lancement, chaque écran déjà demandé', async () => {
  const scripts: string[] = [];
  const { page, appels, contexte } = await ouvrir(banc, {
    avant: (c) => Promise.resolve(void c.on('request', (r) => scripts.push(new URL(r.url()).pathname))),
  });
  await page.getByRole('button', { name: 'Me connecter', exact: true }).waitFor();
  await page.waitForFunction(() => (window as unknown as { __appels: { commande: string }[] }).__appels.some((a) => a.commande === 'fin_du_lancement'));
  const liste = await appels();
  expect(lancement(liste)).toEqual(['fenetre_entree', 'fin_du_lancement']);
  expect(liste.find((a) => a.commande === 'fenetre_entree')!.t).toBeGreaterThanOrEqual(900);
  const construits = readdirSync(join(banc.dist, 'assets')).filter((f) => f.endsWith('.js'));
  expect(construits.length).toBeGreaterThan(1);
  expect([...new Set(scripts.filter((s) => s.endsWith('.js')))].sort()).toEqual(construits.map((f) => `/assets/${f}`).sort());
  await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, 'porte.png') });
  await contexte.close();
});

// The main window loads hidden behind the splash, where no frame ever comes:
// what waits for a frame waits for a time-out instead.
it('lancement : les questions du démarrage partent pendant les scripts de la page, avant DOMContentLoaded', async () => {
  const { page, appels, contexte } = await ouvrir(banc);
  await page.waitForFunction(() => (window as unknown as { __appels: { commande: string }[] }).__appels.some((a) => a.commande === 'token_get'));
  const liste = await appels();
  const partis = ['event:listen', 'statut_discord', 'demarrage_cache', 'token_get'].map((commande) => ({
    commande,
    avantLeChargement: liste.find((a) => a.commande === commande)?.avantLeChargement,
  }));
  expect(partis).toEqual(partis.map(({ commande }) => ({ commande, avantLeChargement: true })));
  await contexte.close();
});

it('une session terminée : le jeton est effacé et la porte le dit', async () => {
  const { page, appels, contexte } = await ouvrir(banc, { jeton: 'jeton-que-le-service-ne-connait-plus' });
  await page.getByText('Votre session a pris fin. Reconnectez-vous.').waitFor();
  expect((await appels()).map((a) => a.commande)).toContain('token_clear');
  expect(lancement(await appels())).toEqual(['fenetre_entree', 'fin_du_lancement']);
  await contexte.close();
});

it('service injoignable puis de retour : fin_du_lancement seul, puis le tableau au focus', async () => {
  const jeton = await jetonDeDemo(banc);
  await banc.controle('/demo/service', { muet: true });
  const { page, appels, contexte } = await ouvrir(banc, { jeton, taille: { width: 1280, height: 800 } });
  await page.getByText('Quillmoor ne répond pas').waitFor();
  await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, 'injoignable.png') });
  expect(lancement(await appels())).toEqual(['fin_du_lancement']);
  expect((await appels()).map((a) => a.commande)).not.toContain('token_clear');

  await banc.controle('/demo/service', { muet: false });
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.getByRole('heading', { name: 'Vos bots' }).waitFor();
  expect(lancement(await appels())).toEqual(['fin_du_lancement', 'fenetre_principale', 'fin_du_lancement']);

  // The settings screen: the presence style sends the new lines at once.
  await page.getByRole('button', { name: 'Réglages' }).click();
  await page.getByText('En toutes lettres').click();
  await page.waitForFunction(() =>
    (window as unknown as { __appels: { commande: string; args: { details?: string } }[] }).__appels.some(
      (a) => a.commande === 'statut_discord' && a.args.details === 'Dans les réglages',
    ),
  );
  await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, 'reglages.png') });
  await contexte.close();
});

it('connexion par le navigateur : le lien livré deux fois ne sert qu’une fois', async () => {
  const { page, appels, emettre, contexte } = await ouvrir(banc, { taille: { width: 1280, height: 800 } });
  await page.getByRole('button', { name: 'Me connecter', exact: true }).click();
  await page.getByRole('heading', { name: 'Terminez dans votre navigateur' }).waitFor();
  const ouverture = (await appels()).find((a) => a.commande === 'opener:open_url')!;
  const adresse = ouverture.args['url'] as string;
  expect(adresse).toMatch(new RegExp(`^${banc.origine}/account/bureau\\?code_challenge=[A-Za-z0-9_-]{43}&state=[A-Za-z0-9_-]{22}$`));

  // The browser side: the service's page, then the link it hands back.
  const navigateur = await contexte.newPage();
  await navigateur.goto(adresse);
  await navigateur.click('#autoriser');
  const lien = await navigateur.locator('#lien').getAttribute('href');
  expect(lien).toMatch(/^brenvik:\/\/auth\/callback\?code=.*&state=[A-Za-z0-9_-]{22}$/);
  await navigateur.close();

  await emettre('deep-link:new-url', [lien]);
  await emettre('deep-link:new-url', [lien]);
  await page.getByRole('heading', { name: 'Vos bots' }).waitFor();
  await page.getByText('Gazette').waitFor();

  const liste = await appels();
  const echanges = liste.filter((a) => a.commande === 'http:fetch' && String(a.args['url']).endsWith('/api/mobile/auth/exchange'));
  expect(echanges).toHaveLength(1);
  expect(liste.find((a) => a.commande === 'token_set')?.args['token']).toMatch(/^[A-Za-z0-9_-]{43}$/);
  const drapeaux = liste.filter((a) => a.commande === 'connexion_en_cours').map((a) => a.args['enCours']);
  expect(drapeaux).toEqual([true, false]);
  expect(lancement(liste).slice(-2)).toEqual(['fenetre_principale', 'fin_du_lancement']);
  // Requests carry the token as bearer once signed in.
  const bots = liste.find((a) => a.commande === 'http:fetch' && String(a.args['url']).endsWith('/api/client/bots'))!;
  expect(Object.fromEntries(bots.args['headers'] as [string, string][])['Authorization']).toMatch(/^Bearer /);
  await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, 'tableau.png') });
  await contexte.close();
});

it('connexion par le téléphone jusqu’à l’approbation', async () => {
  const { page, contexte } = await ouvrir(banc);
  await page.getByRole('button', { name: 'Me connecter avec mon téléphone' }).click();
  await page.getByRole('heading', { name: "Scannez avec l'app Quillmoor" }).waitFor();
  expect(await page.locator('svg.anneaux path').count()).toBeGreaterThan(5);
  await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, 'telephone.png') });

  const { appairages } = (await banc.controle('/demo/appairages')) as { appairages: { id: string; nombre: number }[] };
  const [demande] = appairages;
  await banc.controle(`/demo/appairage/${demande!.id}/lire`, {});
  await page.getByRole('heading', { name: 'Confirmez sur votre téléphone' }).waitFor();
  await banc.controle(`/demo/appairage/${demande!.id}/revendiquer`, {});
  await page.getByRole('heading', { name: 'Touchez ce nombre sur votre téléphone' }).waitFor();
  expect(await page.locator('#nombre').textContent()).toBe(String(demande!.nombre));
  await banc.controle(`/demo/appairage/${demande!.id}/approuver`, {});
  await page.getByRole('heading', { name: 'Vos bots' }).waitFor();
  await contexte.close();
});

it('quitter avec des réglages non enregistrés : un seul dialogue, « Rester », puis « Abandonner »', async () => {
  const jeton = await jetonDeDemo(banc);
  const { page, appels, emettre, contexte } = await ouvrir(banc, { jeton, taille: { width: 1280, height: 800 } });
  await page.locator('[data-bot="1"]').click();
  await page.getByRole('tab', { name: 'Modules' }).click();
  await page.getByRole('button', { name: /Bienvenue/ }).click();
  await page.locator('#message-bienvenue').fill('Bonjour {membre}, installe-toi !');
  await page.waitForFunction(() =>
    (window as unknown as { __appels: { commande: string; args: { armee?: boolean } }[] }).__appels.some((a) => a.commande === 'garde_armer' && a.args.armee === true),
  );

  await emettre('bureau:quitter', null);
  await emettre('bureau:quitter', null);
  const titre = page.getByRole('heading', { name: 'Enregistrer les modifications de « Bienvenue » ?' });
  await titre.waitFor();
  expect(await page.getByRole('alertdialog').count()).toBe(1);
  await page.getByText('Sinon, elles seront perdues.').waitFor();
  expect((await appels()).filter((a) => a.commande === 'quitter_entendu')).toHaveLength(2);

  await page.getByRole('button', { name: 'Rester' }).click();
  await titre.waitFor({ state: 'detached' });
  expect((await appels()).map((a) => a.commande)).not.toContain('process:exit');

  await emettre('bureau:quitter', null);
  await page.getByRole('button', { name: 'Abandonner' }).click();
  await page.waitForFunction(() => (window as unknown as { __appels: { commande: string }[] }).__appels.some((a) => a.commande === 'process:exit'));
  expect((await appels()).find((a) => a.commande === 'process:exit')?.args).toEqual({ code: 0 });
  await contexte.close();
});

it('alertes : un bot muet, son retour, puis le service injoignable et de retour', async () => {
  const jeton = await jetonDeDemo(banc);
  await banc.controle('/demo/bots/2', { en_ligne: false });
  const { page, appels, contexte } = await ouvrir(banc, {
    jeton,
    taille: { width: 1280, height: 800 },
    avant: async (c) => {
      await c.addInitScript(() => localStorage.setItem('quillmoor.alertes', '{"actif":true,"minutes":1}'));
      await c.clock.install();
    },
  });
  await page.clock.runFor(3_000);
  await page.getByRole('heading', { name: 'Vos bots' }).waitFor();
  await page.getByText('Absent de Discord').waitFor();

  const notifications = async () =>
    (await appels()).filter((a) => a.commande === 'notifier').map((a) => [a.args['titre'], a.args['corps']]);
  const attendreLaNotification = (titre: string) =>
    page.waitForFunction(
      (t) => (window as unknown as { __appels: { commande: string; args: { titre?: string } }[] }).__appels.some((a) => a.commande === 'notifier' && a.args.titre === t),
      titre,
    );
  const uneMinute = async () => {
    await page.clock.runFor(60_000);
  };

  await uneMinute();
  await attendreLaNotification('Plume ne répond plus');
  await banc.controle('/demo/bots/2', { en_ligne: true });
  await uneMinute();
  await attendreLaNotification('Plume est revenu');

  await banc.controle('/demo/service', { muet: true });
  await uneMinute();
  await page.getByText('Connexion perdue. Vérifiez votre réseau.').waitFor();
  await uneMinute();
  await attendreLaNotification('Quillmoor est injoignable');
  await banc.controle('/demo/service', { muet: false });
  await uneMinute();
  await attendreLaNotification('Quillmoor répond de nouveau');

  expect(await notifications()).toEqual([
    ['Plume ne répond plus', 'Démarré, mais absent de Discord depuis 1 minute.'],
    ['Plume est revenu', 'Discord le voit de nouveau en ligne.'],
    [
      'Quillmoor est injoignable',
      "Aucune réponse depuis 1 minute. L'état affiché n'est plus à jour : vos bots tournent peut-être encore, ou plus du tout.",
    ],
    ['Quillmoor répond de nouveau', "L'état de vos bots est à jour."],
  ]);
  await contexte.close();
});

it('une version obligatoire que cette copie ne peut pas installer : la raison au lieu du bouton, les modifications permises', async () => {
  const raison = 'Quillmoor a été installé par le gestionnaire de paquets : mettez-le à jour avec lui.';
  const jeton = await jetonDeDemo(banc);
  const { page, appels, contexte } = await ouvrir(banc, {
    jeton,
    taille: { width: 1280, height: 800 },
    reponses: {
      update_obstacle: raison,
      'updater:check': { rid: 1, currentVersion: '0.1.174', version: '0.1.175', date: null, body: null, rawJson: { severite: 'obligatoire' } },
    },
  });
  await page.getByRole('heading', { name: 'Vos bots' }).waitFor();
  const entete = page.locator('header.entete');
  await entete.getByText(raison).waitFor();
  await entete.getByText('Quillmoor 0.1.175 est disponible').waitFor();
  expect(await page.getByRole('button', { name: 'Installer Quillmoor 0.1.175' }).count()).toBe(0);
  await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, 'obstacle.png') });

  // A write goes out to the service: the gate stayed open.
  await page.locator('[data-bot="1"]').click();
  await page.getByRole('tab', { name: 'Modules' }).click();
  await page.getByRole('button', { name: /Bienvenue/ }).click();
  await page.locator('#message-bienvenue').fill('Bonjour {membre} !');
  await page.getByRole('button', { name: 'Enregistrer', exact: true }).click();
  await page.waitForFunction(() =>
    (window as unknown as { __appels: { commande: string; args: { method?: string; url?: string } }[] }).__appels.some(
      (a) => a.commande === 'http:fetch' && a.args.method === 'PUT' && String(a.args.url).endsWith('/modules/bienvenue'),
    ),
  );
  expect(await page.getByText('Installez la mise à jour avant de modifier quoi que ce soit.').count()).toBe(0);

  await page.getByRole('button', { name: 'Réglages' }).click();
  const reglages = page.locator('section.reglages');
  await reglages.getByText('Version 0.1.175 disponible', { exact: false }).waitFor();
  await reglages.getByText(raison).waitFor();
  expect(await reglages.getByRole('button', { name: 'Installer la mise à jour' }).count()).toBe(0);

  const commandes = (await appels()).map((a) => a.commande);
  expect(commandes.filter((c) => c === 'installation_page_en_cours' || c === 'updater:download')).toEqual([]);
  await contexte.close();
});

it.each([
  { cas: 'installable', obstacle: null },
  { cas: 'ailleurs', obstacle: 'Quillmoor a été installé par le gestionnaire de paquets : mettez-le à jour avec lui.' },
])('une version obligatoire à la porte ($cas) : elle y est nommée, et la connexion passe', async ({ cas, obstacle }) => {
  const { page, appels, contexte } = await ouvrir(banc, {
    reponses: {
      update_obstacle: obstacle,
      'updater:check': { rid: 1, currentVersion: '0.1.174', version: '0.1.175', date: null, body: null, rawJson: { severite: 'obligatoire' } },
    },
  });
  const porte = page.locator('main.porte-carte');
  await porte.getByText('Quillmoor 0.1.175 est disponible').waitFor();
  const bouton = porte.getByRole('button', { name: 'Installer Quillmoor 0.1.175' });
  if (obstacle === null) {
    await bouton.waitFor();
  } else {
    await porte.getByText(obstacle).waitFor();
    expect(await bouton.count()).toBe(0);
  }
  await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `porte-maj-${cas}.png`) });

  // Signing in with the phone reaches the service: the ring code is drawn.
  await page.getByRole('button', { name: 'Me connecter avec mon téléphone' }).click();
  await page.getByRole('heading', { name: "Scannez avec l'app Quillmoor" }).waitFor();
  expect(await page.getByText('Installez la mise à jour avant de modifier quoi que ce soit.').count()).toBe(0);
  const envois = (await appels()).filter((a) => a.commande === 'http:fetch').map((a) => String((a.args as { url?: string }).url));
  expect(envois.some((u) => u.endsWith('/api/bureau/appairage'))).toBe(true);
  await contexte.close();
});

it("retour de la fiche d'un bot : la liste montre l'état de maintenant, sans attendre la minute", async () => {
  const jeton = await jetonDeDemo(banc);
  const { page, contexte } = await ouvrir(banc, { jeton, taille: { width: 1280, height: 800 } });
  await page.getByRole('heading', { name: 'Vos bots' }).waitFor();
  const plume = page.locator('[data-bot="2"]');
  await plume.getByText('En ligne').waitFor();
  await plume.click();
  await banc.controle('/demo/bots/2', { en_ligne: false });
  await page.locator('button.retour').click();
  await page.locator('[data-bot="2"]').getByText('Absent de Discord').waitFor({ timeout: 10_000 });
  await contexte.close();
});

it.each([
  { cas: 'se termine', fin: null },
  { cas: 'échoue', fin: { etape: 'echec', version: '0.1.175', part: null, erreur: 'signature invalide' } },
])('la mise à jour du lancement $cas : le voile la suit, puis s’en va', async ({ fin }) => {
  const { page, emettre, contexte } = await ouvrir(banc, {
    reponses: { maj_au_lancement: { etape: 'telecharge', version: '0.1.175', part: 0.42, erreur: null } },
  });
  const voile = page.locator('#maj-en-cours');
  await voile.getByRole('heading', { name: 'Téléchargement de la 0.1.175…' }).waitFor();
  await voile.getByText('42 %').waitFor();

  await emettre('maj:lancement', { etape: 'installe', version: '0.1.175', part: null, erreur: null });
  await voile.getByRole('heading', { name: 'Installation…' }).waitFor();
  expect(await voile.locator('.pourcent').count()).toBe(0);

  await emettre('maj:lancement', fin);
  await voile.waitFor({ state: 'detached' });
  const echec = page.getByRole('alertdialog');
  if (fin === null) {
    await page.getByRole('button', { name: 'Me connecter', exact: true }).waitFor();
    expect(await echec.count()).toBe(0);
  } else {
    await echec.getByRole('heading', { name: 'La version 0.1.175 n’a pas été installée' }).waitFor();
    await echec.getByText('Quillmoor continue dans sa version actuelle.').waitFor();
    await echec.getByRole('button', { name: 'Compris' }).click();
    await echec.waitFor({ state: 'detached' });
  }
  await contexte.close();
});

it('réglages des alertes : le délai du service remplace celui gardé sur ce poste', async () => {
  const jeton = await jetonDeDemo(banc);
  const { page, contexte } = await ouvrir(banc, {
    jeton,
    taille: { width: 1280, height: 800 },
    avant: async (c) => {
      await c.addInitScript(() => localStorage.setItem('quillmoor.alertes', '{"actif":true,"minutes":1}'));
    },
  });
  await page.getByRole('button', { name: 'Réglages' }).click();
  const delai = page.locator('#alertes-minutes');
  await page.waitForFunction(() => (document.querySelector('#alertes-minutes') as HTMLSelectElement | null)?.value === '5');
  expect(await delai.isDisabled()).toBe(false);
  expect(JSON.parse((await page.evaluate(() => localStorage.getItem('quillmoor.alertes')))!)).toEqual({ actif: true, minutes: 5 });
  await contexte.close();
});

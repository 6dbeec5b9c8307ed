import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { ANGLAIS } from './anglais';
import { ANGLAIS_DU_DIAGNOSTIC, type RapportDeDiagnostic } from '../src/support/diagnostic';
import { DOSSIER_DES_CAPTURES, jetonDeDemo, ouvrir, preparerLeBanc, type Banc } from './banc';

let banc: Banc;
preparerLeBanc((b) => (banc = b));

const RAPPORT: RapportDeDiagnostic = {
  programme: { version: '0.1.174', identifiant: 'fr.brenvik.dashboard', systeme: 'Linux 6.1.0-28-amd64 x86_64, Debian GNU/Linux 12 (bookworm)' },
  interface: {
    servie: '0.3.0',
    aLEssai: false,
    telechargement: true,
    stockees: ['0.3.0', '0.2.5'],
    confirmee: '0.3.0',
    essai: null,
    refusees: [{ version: '0.2.5', raison: "2027-01-04T18:02:11.204Z 5120 [interface] 0.2.5 refusee : la page n'a pas demarre en 30 s, redemarrage" }],
    derniereLigne: '2027-01-05T08:30:02.118Z 6021 [interface] 0.3.0 chargee',
  },
  maj: { etape: null, derniereLigne: '2027-01-05T08:30:03.540Z 6021 [maj] a jour au lancement', refusees: [] },
  jeton: { nom: 'Secret Service', lieu: 'coffre', erreur: null },
  plateau: { hote: true },
  liens: { schema: 'brenvik', enregistres: true, detail: null },
  affichage: { serveur: 'X11', moteur: 'WebKitGTK 2.48.1' },
  journal: { fichier: '/home/camille/.local/state/fr.brenvik.dashboard/journal.log', erreur: null },
};

describe.each(['fr', 'en'] as const)('le diagnostic des réglages (%s)', (langue) => {
  const dire = (francais: string) => (langue === 'fr' ? francais : (ANGLAIS_DU_DIAGNOSTIC[francais] ?? ANGLAIS[francais])!);

  it('montre ce que la coquille sait et remet le rapport par la coquille', async () => {
    const jeton = await jetonDeDemo(banc);
    await banc.api('PUT', '/api/account/preferences', jeton, { langue });
    const { page, appels, contexte } = await ouvrir(banc, {
      jeton,
      taille: { width: 1280, height: 800 },
      reponses: { 'support:diagnostic': RAPPORT, 'support:save_report': true },
      avant: async (c) => {
        await c.addInitScript((l) => localStorage.setItem('quillmoor.langue', l), langue);
      },
    });
    await page.locator('[data-bot="1"]').first().waitFor();
    await page.locator('.navigation button').nth(2).click();
    const diagnostic = page.locator('section.diagnostic');
    await diagnostic.getByText('Quillmoor 0.1.174').waitFor();
    await diagnostic.getByText('/home/camille/.local/state/fr.brenvik.dashboard/journal.log').waitFor();
    expect(await diagnostic.locator('dt').allInnerTexts()).toContain(dire('Interface servie'));
    expect(await diagnostic.getByRole('heading', { name: dire('Diagnostic') }).count()).toBe(1);
    await diagnostic.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(DOSSIER_DES_CAPTURES, `diagnostic-${langue}.png`), fullPage: true });

    await diagnostic.getByRole('button', { name: dire('Copier le rapport') }).click();
    await diagnostic.getByText(dire('Rapport copié, avec les dernières lignes du journal.')).waitFor();
    await diagnostic.getByRole('button', { name: dire('Enregistrer le rapport…') }).click();
    await diagnostic.getByText(dire('Rapport enregistré.')).waitFor();
    await diagnostic.getByRole('button', { name: dire('Ouvrir le dossier du journal') }).click();
    await page.waitForFunction(() =>
      (window as unknown as { __appels: { commande: string }[] }).__appels.some((a) => a.commande === 'support:open_journal_folder'),
    );

    // The text handed over is the screen's, in its language; the shell adds the journal.
    const remis = (await appels()).filter((a) => a.commande === 'support:copy_report' || a.commande === 'support:save_report');
    expect(remis.map((a) => a.commande)).toEqual(['support:copy_report', 'support:save_report']);
    const texte = remis[0]!.args['texte'] as string;
    expect(texte).toContain(`${dire('Programme')} : Quillmoor 0.1.174\n`);
    expect(texte).toContain(`${dire('Interface servie')} : 0.3.0\n`);
    // Saved or copied, the same screen: only the report's date line may differ.
    const sansLaDate = (x: string) => x.split('\n').filter((_, i) => i !== 1);
    expect(sansLaDate(remis[1]!.args['texte'] as string)).toEqual(sansLaDate(texte));
    await contexte.close();
  });
});

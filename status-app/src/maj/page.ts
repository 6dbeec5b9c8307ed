// The page's own update path: periodic checks through the shell's updater,
// the mandatory-release write gate, the announcement, and the user's button
// (download with progress and a stall rule, install, restart). When the shell
// says this copy cannot update itself, releases are only shown: nothing is
// downloaded, and a mandatory one does not shut the gate.

import { t } from '../commun/langue';
import { Magasin } from '../commun/magasin';
import { annoncerLaVersion } from '../alertes/surveillance';
import { texteErreur } from '../pont/shell';

export const REGLES_DE_MAJ = {
  delaiDeRecherche: 15_000,
  periode: 900_000,
  ageAuFocus: 120_000,
  apresUnEchec: 60_000,
  silenceMax: 60_000,
  tic: 5_000,
  avantInstallation: 900,
} as const;

export const TEXTES_DE_MAJ = {
  dejaEnCours: 'Une installation est déjà en cours.',
  bloquee: "Plus rien n'arrive depuis une minute : le téléchargement est abandonné.",
  obligatoire: 'Installez la mise à jour avant de modifier quoi que ce soit.',
} as const;

export interface MiseAJour {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: { severite?: unknown } | null;
}

export interface EtatDeLaMaj {
  disponible: MiseAJour | null;
  obligatoire: boolean;
  obstacle: string | null;
  installation: { phase: 'recherche' | 'telechargement' | 'installation' | 'redemarrage'; pourcent: number | null } | null;
  message: string | null;
}

export interface DependancesDeLaMaj {
  invoquer<T = unknown>(commande: string, args?: object): Promise<T>;
  ecouter(evenement: string, gestionnaire: (charge: unknown) => void): Promise<() => void>;
  notifier(titre: string, corps: string): Promise<unknown>;
  distribution(): Promise<string>;
  // Why this copy cannot update itself, or null.
  obstacleDeMaj(): Promise<string | null>;
  installationPageEnCours(enCours: boolean): void;
  reglerLaPorteDesModifications(fermee: boolean): void;
  majDuLancementEnCours(): boolean;
  estVisible(): boolean;
  surFocus(f: () => void): void;
  // Where the last announced version is kept.
  stockage(): Storage;
  maintenant(): number;
}

// What the shell answers when it abandons a silent download itself. Its watch
// and the page's count the same minute from nearly the same instant, so either
// may fire first; the user reads the page's sentence in both cases.
const ARRET_DE_LA_COQUILLE = /^plus rien n'arrive depuis \d+ s$/;

interface Progression {
  event: 'Started' | 'Progress' | 'Finished';
  data?: { contentLength?: number | null; chunkLength?: number };
}

export function creerLaMajDeLaPage(d: DependancesDeLaMaj) {
  const {
    invoquer,
    ecouter,
    notifier,
    distribution,
    obstacleDeMaj,
    installationPageEnCours,
    reglerLaPorteDesModifications,
    majDuLancementEnCours,
    estVisible,
    maintenant,
  } = d;

  const etatDeLaMaj = new Magasin<EtatDeLaMaj>({
    disponible: null,
    obligatoire: false,
    obstacle: null,
    installation: null,
    message: null,
  });

  let derniereRecherche = 0;
  let reprise: ReturnType<typeof setTimeout> | undefined;
  let numeroDeCanal = 0;
  let lectureDeLObstacle: Promise<string | null> | undefined;
  let installationEnCours = false;

  async function chercher(): Promise<MiseAJour | null> {
    const r = await invoquer<MiseAJour | null>('updater:check', { timeout: REGLES_DE_MAJ.delaiDeRecherche });
    return r ?? null;
  }

  // Asked once per page. Everything that shuts the gate or starts an install
  // waits for it: a mandatory release the user cannot install must not lock
  // them out, not even for the first check.
  function obstacle(): Promise<string | null> {
    lectureDeLObstacle ??= obstacleDeMaj().then((o) => {
      etatDeLaMaj.maj({ obstacle: o });
      return o;
    });
    return lectureDeLObstacle;
  }

  async function verifier(): Promise<void> {
    derniereRecherche = maintenant();
    if (reprise !== undefined) clearTimeout(reprise);
    reprise = undefined;
    try {
      const empeche = await obstacle();
      const maj = await chercher();
      const obligatoire = maj?.rawJson?.severite === 'obligatoire';
      reglerLaPorteDesModifications(obligatoire && empeche === null);
      etatDeLaMaj.maj({ disponible: maj, obligatoire });
      if (maj !== null && !majDuLancementEnCours() && (estVisible() || empeche !== null)) {
        // The usual body points at the header's install icon, which is not there then.
        void annoncerLaVersion(maj.version, (n) => notifier(n.titre, empeche === null ? n.corps : t(empeche)), d.stockage());
      }
    } catch {
      reprise = setTimeout(() => void verifier(), REGLES_DE_MAJ.apresUnEchec);
    }
  }

  async function demarrerLesRecherches(): Promise<void> {
    if ((await distribution()) === 'microsoft-store') return;
    await obstacle();
    void verifier();
    setInterval(() => void verifier(), REGLES_DE_MAJ.periode);
    d.surFocus(() => {
      if (maintenant() - derniereRecherche >= REGLES_DE_MAJ.ageAuFocus) void verifier();
    });
  }

  // Downloads the update held by the shell; the shell sends its progress
  // records on a channel named for this download.
  function telecharger(maj: MiseAJour, surPourcent: (p: number | null) => void): Promise<void> {
    const canal = `maj:progression:${++numeroDeCanal}`;
    return new Promise((resoudre, rejeter) => {
      let total: number | null = null;
      let recu = 0;
      let dernier = -1;
      let derniereActivite = maintenant();
      let arret: () => void = () => {};
      const fin = (erreur?: unknown) => {
        clearInterval(tic);
        arret();
        if (erreur === undefined) resoudre();
        else rejeter(erreur);
      };
      const tic = setInterval(() => {
        if (maintenant() - derniereActivite > REGLES_DE_MAJ.silenceMax) fin(new Error(TEXTES_DE_MAJ.bloquee));
      }, REGLES_DE_MAJ.tic);
      void ecouter(canal, (charge) => {
        const p = charge as Progression;
        derniereActivite = maintenant();
        if (p.event === 'Started') total = p.data?.contentLength ?? null;
        if (p.event === 'Progress') recu += p.data?.chunkLength ?? 0;
        if (total !== null && total > 0) {
          const pourcent = Math.min(100, Math.round((recu / total) * 100));
          if (pourcent !== dernier) {
            dernier = pourcent;
            surPourcent(pourcent);
          }
        }
      }).then((a) => {
        arret = a;
        invoquer('updater:download', { rid: maj.rid, onEvent: canal }).then(
          () => fin(),
          (e: unknown) => fin(ARRET_DE_LA_COQUILLE.test(texteErreur(e)) ? new Error(TEXTES_DE_MAJ.bloquee) : e),
        );
      }, fin);
    });
  }

  async function installer(): Promise<void> {
    const empeche = await obstacle();
    if (empeche !== null) {
      etatDeLaMaj.maj({ message: empeche });
      return;
    }
    if (majDuLancementEnCours() || installationEnCours) {
      etatDeLaMaj.maj({ message: TEXTES_DE_MAJ.dejaEnCours });
      return;
    }
    installationEnCours = true;
    installationPageEnCours(true);
    etatDeLaMaj.maj({ installation: { phase: 'recherche', pourcent: null }, message: null });
    try {
      const maj = await chercher();
      if (maj === null) {
        etatDeLaMaj.maj({ disponible: null, obligatoire: false });
        reglerLaPorteDesModifications(false);
        throw new Error('Quillmoor est déjà à jour.');
      }
      etatDeLaMaj.maj({ installation: { phase: 'telechargement', pourcent: null } });
      await telecharger(maj, (pourcent) => etatDeLaMaj.maj({ installation: { phase: 'telechargement', pourcent } }));
      etatDeLaMaj.maj({ installation: { phase: 'installation', pourcent: 100 } });
      await new Promise((fin) => setTimeout(fin, REGLES_DE_MAJ.avantInstallation));
      await invoquer('updater:install', { rid: maj.rid });
      etatDeLaMaj.maj({ installation: { phase: 'redemarrage', pourcent: 100 } });
      await invoquer('process:restart');
    } catch (e) {
      installationEnCours = false;
      installationPageEnCours(false);
      etatDeLaMaj.maj({ installation: null, message: texteErreur(e) });
    }
  }

  return { etatDeLaMaj, verifier, demarrerLesRecherches, telecharger, installer };
}

export type MajDeLaPage = ReturnType<typeof creerLaMajDeLaPage>;

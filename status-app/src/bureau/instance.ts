// The desktop session's controllers: the session, the two sign-in ways and the
// language, built from what the composition root hands them.

import { Magasin } from '../commun/magasin';
import { CLE_DE_LA_LANGUE, CLE_DU_RECHARGEMENT, langueActuelle, reglerLaLangue, type Langue } from '../commun/langue';
import { Appairage, plateformeDe } from './appairage';
import { suivreLaConnexionEnCours } from './drapeau';
import { ConnexionParNavigateur } from './navigateur';
import { Session, type Compte, type Dependances, type Phase } from './session';

export interface DependancesDuBureau {
  coquille: Pick<
    Dependances,
    | 'demarrageCache'
    | 'lireLeJeton'
    | 'panneDuTrousseau'
    | 'enregistrerLeJeton'
    | 'effacerLeJeton'
    | 'fenetre'
    | 'finDuLancement'
    | 'langueDesMenus'
    | 'ramenerLaFenetre'
  > & {
    connexionEnCours(enCours: boolean): void;
    ouvrirUrl(url: string): Promise<void>;
  };
  api: Dependances['api'] & {
    post<T>(chemin: string, corps?: unknown): Promise<T>;
    put<T>(chemin: string, corps?: unknown): Promise<T>;
  };
  origine: string;
  // Resolves once the code that draws the phase's screen has arrived.
  ecranPret(phase: Phase): Promise<void>;
  // Forgets the signed-in account's data (the bot list and its alerts).
  viderLeCache(): void;
  // The page's storages; reading them may throw where they are denied.
  stockageLocal(): Storage;
  stockageDeSession(): Storage;
  recharger(): void;
  jouerLeSon(): void;
  depuisLeChargement(): number;
  maintenant(): number;
  attendre(ms: number): Promise<void>;
  mouvementReduit(): boolean;
  agentUtilisateur: string;
  journal(...morceaux: unknown[]): void;
}

// Each ring redraws after the previous one, 180 ms per ring.
export const DUREE_PAR_ANNEAU_MS = 180;

// Whether an account was ever signed in on this computer: the sign-in screen
// welcomes a newcomer, and welcomes back someone who was here before.
const CLE_DU_COMPTE_CONNU = 'quillmoor.compte.connu';

export class Bureau {
  readonly langue = new Magasin<Langue>(langueActuelle());
  readonly session: Session;
  readonly navigateur: ConnexionParNavigateur;
  readonly telephone: Appairage;
  private choisieALaPorte: Langue | null = null;

  constructor(private readonly d: DependancesDuBureau) {
    const c = d.coquille;
    // What the session needs comes as it is from the shell and the root; the
    // language and the reload are the desktop's own.
    this.session = new Session({
      ...c,
      ...d,
      langueChoisieALaPorte: () => this.choisieALaPorte,
      rechargeePourLangue: this.lireEtOublierLeRechargement(),
      langue: langueActuelle,
      appliquerLaLangue: (l, recharger) => this.changerLaLangue(l, recharger),
    });

    const terminer = (jeton: string, compte: Compte) => this.session.terminerUneConnexion(jeton, compte);

    this.navigateur = new ConnexionParNavigateur({
      origine: d.origine,
      ouvrirUrl: c.ouvrirUrl,
      post: d.api.post,
      connecte: () => this.session.phase === 'connecte',
      terminer,
      stockage: d.stockageDeSession(),
    });

    this.telephone = new Appairage({
      post: d.api.post,
      maintenant: d.maintenant,
      attendre: d.attendre,
      terminer,
      plateforme: plateformeDe(d.agentUtilisateur),
      dureeDuDessin: (anneaux) => (d.mouvementReduit() ? 0 : anneaux.length * DUREE_PAR_ANNEAU_MS),
    });

    // `connexion_en_cours` follows the browser wait, the exchange and the phone
    // panel, and goes back to false when the door goes away.
    suivreLaConnexionEnCours(this.session, this.navigateur, this.telephone, c.connexionEnCours);
  }

  private lireEtOublierLeRechargement(): boolean {
    try {
      const stockage = this.d.stockageDeSession();
      const oui = stockage.getItem(CLE_DU_RECHARGEMENT) !== null;
      stockage.removeItem(CLE_DU_RECHARGEMENT);
      return oui;
    } catch {
      return false;
    }
  }

  dejaVenu(): boolean {
    try {
      return this.d.stockageLocal().getItem(CLE_DU_COMPTE_CONNU) === '1';
    } catch {
      return false;
    }
  }

  marquerLaVenue(): void {
    try {
      this.d.stockageLocal().setItem(CLE_DU_COMPTE_CONNU, '1');
    } catch {
      // A newcomer once more at the next launch, nothing worse.
    }
  }

  // The sign-in screen's own switch: no account to tell yet, no reload needed.
  choisirLaLangueALaPorte(l: Langue): void {
    this.choisieALaPorte = l;
    this.changerLaLangue(l, false);
  }

  changerLaLangue(l: Langue, recharger: boolean): void {
    try {
      this.d.stockageLocal().setItem(CLE_DE_LA_LANGUE, l);
    } catch {
      // This page load only.
    }
    reglerLaLangue(l);
    this.d.coquille.langueDesMenus(l);
    if (recharger) {
      try {
        this.d.stockageDeSession().setItem(CLE_DU_RECHARGEMENT, '1');
      } catch {
        // The start sound may play once more.
      }
      this.d.recharger();
      return;
    }
    this.langue.set(l);
  }
}

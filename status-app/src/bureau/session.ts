// The desktop session: from the shell's splash to the door or the dashboard,
// the stored token, the account, local sign-out and the unreachable service.

import { Magasin } from '../commun/magasin';
import { t, type Langue } from '../commun/langue';
import { estUneErreurApi, type ApiError } from '../pont/api';

export type Phase = 'demarrage' | 'porte' | 'connecte' | 'injoignable';

export interface Compte {
  id: string;
  nom: string;
  email?: string;
  avatar?: string | null;
  offre?: string;
}

export interface EtatDeSession {
  phase: Phase;
  compte: Compte | null;
  message: string | null;
}

export const MESSAGES = {
  finDeSession: 'Votre session a pris fin. Reconnectez-vous.',
  trousseauGarde:
    'Vous êtes déconnecté ici, mais le trousseau de cet ordinateur a gardé la connexion : elle se rouvrira au prochain lancement.',
  // {} is the store's own reason; on the door as after a sign-in it could not store.
  trousseauIndisponible: 'Connexion non gardée par le trousseau : {}',
} as const;

export const DELAIS = {
  premierEcranConnecte: 3_000,
  premierEcranPorte: 900,
  nouvelEssai: 30_000,
  rafraichissementAuFocus: 20_000,
} as const;

export interface Dependances {
  demarrageCache(): Promise<boolean>;
  lireLeJeton(): Promise<string | null>;
  // Why the last use of the credential store failed, or null.
  panneDuTrousseau(): Promise<string | null>;
  enregistrerLeJeton(jeton: string): Promise<void>;
  effacerLeJeton(): Promise<void>;
  // Window mode and end of the splash; the test build leaves them to its self-check.
  fenetre(mode: 'entree' | 'principale'): unknown;
  finDuLancement(): unknown;
  langueDesMenus(langue: Langue): void;
  ramenerLaFenetre(): Promise<void>;
  api: {
    get<T>(chemin: string): Promise<T>;
    post<T>(chemin: string, corps?: unknown): Promise<T>;
    reglerLeJeton(jeton: string | null): void;
    reglerLaFinDeSession(f: ((e: ApiError) => void) | null): void;
    put?<T>(chemin: string, corps?: unknown): Promise<T>;
  };
  // A language the user picked on the sign-in screen during this page load:
  // it stays after the sign-in, and becomes the account's.
  langueChoisieALaPorte?(): Langue | null;
  // Resolves once the code that draws the phase's screen has arrived.
  ecranPret(phase: Phase): Promise<void>;
  depuisLeChargement(): number;
  maintenant(): number;
  attendre(ms: number): Promise<void>;
  jouerLeSon(): void;
  rechargeePourLangue: boolean;
  langue(): Langue;
  // Stores the language and reloads the page when it changes and `recharger` allows.
  appliquerLaLangue(langue: Langue, recharger: boolean): void;
  viderLeCache(): void;
  journal(...morceaux: unknown[]): void;
}

export class Session {
  readonly etat = new Magasin<EtatDeSession>({ phase: 'demarrage', compte: null, message: null });
  private jetonEnMemoire: string | null = null;
  private premierEcranFait = false;
  private sonJoue = false;
  private dernierRafraichissement = 0;
  private minuterieInjoignable: ReturnType<typeof setInterval> | undefined;

  constructor(private readonly d: Dependances) {
    d.api.reglerLaFinDeSession(() => {
      if (this.etat.get().phase !== 'connecte') return;
      void this.deconnecterIci().then(() => this.aller('porte', null, MESSAGES.finDeSession));
    });
  }

  get phase(): Phase {
    return this.etat.get().phase;
  }

  async demarrer(premiereFois: boolean): Promise<void> {
    this.aller('demarrage', null, null);
    // The keyring read is the slow one and needs nothing from the first answer:
    // both questions leave together.
    const cache = this.d.demarrageCache();
    const lecture = this.d.lireLeJeton();
    const sonVoulu = !(await cache) && !this.sonJoue && !this.d.rechargeePourLangue;
    // Setting up the sound's media holds the page for a while (over a second
    // when the system's media cache is cold), with every answer to the page
    // queued behind it: it starts once the start-up's questions are out.
    const jouer = () => {
      if (!sonVoulu || this.sonJoue) return;
      this.sonJoue = true;
      this.d.jouerLeSon();
    };
    if (premiereFois) this.d.langueDesMenus(this.d.langue());
    const jeton = (await lecture) ?? this.jetonEnMemoire;
    if (jeton === null) {
      jouer();
      // A store that could not be read says why nobody is signed in, and that
      // a sign-in will not be kept.
      const panne = await this.d.panneDuTrousseau();
      await this.premierEcran('porte', null, panne && t(MESSAGES.trousseauIndisponible, panne));
      return;
    }
    this.d.api.reglerLeJeton(jeton);
    try {
      const compte = this.d.api.get<{ account?: Compte | null }>('/api/account/me');
      jouer();
      const { account } = await compte;
      if (account) {
        this.dernierRafraichissement = this.d.maintenant();
        await this.premierEcran('connecte', account, null);
        void this.appliquerLesPreferences(true);
        return;
      }
      await this.deconnecterIci();
      await this.premierEcran('porte', null, MESSAGES.finDeSession);
    } catch (e) {
      if (estUneErreurApi(e) && e.status === 401) {
        await this.deconnecterIci();
        await this.premierEcran('porte', null, null);
      } else {
        await this.premierEcran('injoignable', null, null);
      }
    }
  }

  // The first screen of a page load waits for the splash's minimum; later ones do not.
  // None is shown before its code has arrived: the window never opens on a blank page.
  private async premierEcran(phase: Phase, compte: Compte | null, message: string | null): Promise<void> {
    const pret = this.d.ecranPret(phase).catch((e: unknown) => this.d.journal('[bureau] écran :', e));
    if (!this.premierEcranFait) {
      this.premierEcranFait = true;
      if (!this.d.rechargeePourLangue) {
        if (phase === 'connecte') void this.d.fenetre('principale');
        const minimum = phase === 'connecte' ? DELAIS.premierEcranConnecte : DELAIS.premierEcranPorte;
        // Until the clock agrees: a browser's timer may end a little early.
        let reste: number;
        while ((reste = minimum - this.d.depuisLeChargement()) > 0) await this.d.attendre(reste);
      }
    }
    await pret;
    if (this.phase !== 'demarrage') return;
    this.aller(phase, compte, message);
  }

  private aller(phase: Phase, compte: Compte | null, message: string | null): void {
    const avant = this.phase;
    this.etat.set({ phase, compte, message });
    if (phase !== 'injoignable') this.arreterLesEssais();
    if (phase === avant) return;
    if (phase === 'connecte') {
      void this.d.fenetre('principale');
      void this.d.finDuLancement();
    } else if (phase === 'porte') {
      void this.d.fenetre('entree');
      void this.d.finDuLancement();
    } else if (phase === 'injoignable') {
      void this.d.finDuLancement();
      this.minuterieInjoignable = setInterval(() => void this.reverifier(), DELAIS.nouvelEssai);
    }
  }

  private arreterLesEssais(): void {
    if (this.minuterieInjoignable !== undefined) clearInterval(this.minuterieInjoignable);
    this.minuterieInjoignable = undefined;
  }

  // While unreachable: every 30 s, back online, and on focus.
  async reverifier(): Promise<void> {
    if (this.phase !== 'injoignable') return;
    try {
      const { account } = await this.d.api.get<{ account?: Compte | null }>('/api/account/me');
      if (this.phase !== 'injoignable') return;
      if (account) {
        this.dernierRafraichissement = this.d.maintenant();
        this.aller('connecte', account, null);
        void this.appliquerLesPreferences(true);
      } else {
        await this.demarrer(false);
      }
    } catch (e) {
      if (estUneErreurApi(e) && e.status === 401 && this.phase === 'injoignable') await this.demarrer(false);
    }
  }

  surFocus(): void {
    if (this.phase === 'injoignable') {
      void this.reverifier();
      return;
    }
    if (this.phase !== 'connecte') return;
    const maintenant = this.d.maintenant();
    if (maintenant - this.dernierRafraichissement < DELAIS.rafraichissementAuFocus) return;
    this.dernierRafraichissement = maintenant;
    this.d.api.get<{ account?: Compte | null }>('/api/account/me').then(
      ({ account }) => {
        if (account && this.phase === 'connecte') this.etat.maj({ compte: account });
      },
      () => undefined,
    );
  }

  private async appliquerLesPreferences(recharger: boolean): Promise<void> {
    try {
      const { langue } = await this.d.api.get<{ langue?: string }>('/api/account/preferences');
      const voulue: Langue = langue === 'en' ? 'en' : 'fr';
      if (voulue !== this.d.langue()) this.d.appliquerLaLangue(voulue, recharger);
    } catch {
      // The language stays as it is.
    }
  }

  async terminerUneConnexion(jeton: string, compte: Compte): Promise<void> {
    let garde = true;
    let erreur: unknown;
    try {
      await this.d.enregistrerLeJeton(jeton);
      this.jetonEnMemoire = null;
    } catch (e) {
      garde = false;
      this.d.journal('[bureau] trousseau :', e);
      this.jetonEnMemoire = jeton;
      erreur = e;
    }
    this.d.api.reglerLeJeton(jeton);
    void this.d.fenetre('principale');
    this.dernierRafraichissement = this.d.maintenant();
    this.aller('connecte', compte, garde ? null : t(MESSAGES.trousseauIndisponible, String(erreur)));
    const choisie = this.d.langueChoisieALaPorte?.() ?? null;
    if (choisie !== null && this.d.api.put !== undefined) {
      await this.d.api.put('/api/account/preferences', { langue: choisie }).catch(() => undefined);
    } else {
      await this.appliquerLesPreferences(garde);
    }
    await this.d.ramenerLaFenetre();
  }

  // Local sign-out; true when the credential store forgot the token.
  private async deconnecterIci(): Promise<boolean> {
    this.d.api.reglerLeJeton(null);
    this.jetonEnMemoire = null;
    this.d.viderLeCache();
    try {
      await this.d.effacerLeJeton();
      return true;
    } catch (e) {
      this.d.journal('[bureau] trousseau :', e);
      return false;
    }
  }

  async seDeconnecter(): Promise<void> {
    const service = await this.d.api.post('/api/account/logout', {}).then(
      () => true,
      () => false,
    );
    const trousseau = await this.deconnecterIci();
    this.aller('porte', null, !service && !trousseau ? MESSAGES.trousseauGarde : null);
  }
}

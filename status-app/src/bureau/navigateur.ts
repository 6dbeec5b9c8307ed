// Sign-in through the system browser: proof key, the sign-in page opened in
// the browser, the code coming back by link or pasted, and its exchange.

import { Magasin } from '../commun/magasin';
import { t } from '../commun/langue';
import { estUneErreurApi } from '../pont/api';
import type { Compte } from './session';
import { defiDe, nouveauVerificateur } from './pkce';
import { codeColle, premiereFois, rappelDuLien } from './rappel';

export const TEXTES_DU_NAVIGATEUR = {
  navigateur: "Le navigateur n'a pas pu s'ouvrir.",
  sansVerificateur: "Ce code ne correspond à aucune connexion en cours. Relancez-la depuis l'application.",
  pkce: "Ce code a été émis pour une autre tentative. Relancez la connexion depuis l'application.",
  expire: "Ce code a expiré ou n'est pas valable. Relancez la connexion.",
  echec: "La connexion n'a pas abouti. Réessayez.",
} as const;

const CLE_DU_VERIFICATEUR = 'quillmoor.bureau.verificateur';
const CLE_DE_L_ETAT = 'quillmoor.bureau.etat';

export interface EtatDuNavigateur {
  attente: boolean;
  echange: boolean;
  erreur: string | null;
}

export interface DependancesDuNavigateur {
  origine: string;
  ouvrirUrl(url: string): Promise<void>;
  post<T>(chemin: string, corps: unknown): Promise<T>;
  connecte(): boolean;
  terminer(jeton: string, compte: Compte): Promise<void>;
  stockage: Storage;
}

export function messageDEchange(erreur: unknown): string {
  if (!estUneErreurApi(erreur) || erreur.message === '') return TEXTES_DU_NAVIGATEUR.echec;
  const m = erreur.message.toLowerCase();
  if (m.includes('pkce')) return TEXTES_DU_NAVIGATEUR.pkce;
  if (m.includes('code') && (m.includes('expir') || m.includes('invalide'))) return TEXTES_DU_NAVIGATEUR.expire;
  return t(erreur.message);
}

// What this page load holds, else what the page's storage kept across a reload.
function lire(stockage: Storage, enMemoire: string | null, cle: string): string | null {
  if (enMemoire !== null) return enMemoire;
  try {
    return stockage.getItem(cle);
  } catch {
    return null;
  }
}

export class ConnexionParNavigateur {
  readonly etat = new Magasin<EtatDuNavigateur>({ attente: false, echange: false, erreur: null });
  private verificateur: string | null = null;
  private etatAttendu: string | null = null;
  private adresse: string | null = null;

  constructor(private readonly d: DependancesDuNavigateur) {}

  async commencer(creerUnCompte = false): Promise<void> {
    this.etat.maj({ erreur: null });
    const verificateur = nouveauVerificateur();
    // 16 random bytes: 22 characters, unguessable for the life of one attempt.
    const etat = nouveauVerificateur(crypto.getRandomValues(new Uint8Array(16)));
    this.verificateur = verificateur;
    this.etatAttendu = etat;
    try {
      this.d.stockage.setItem(CLE_DU_VERIFICATEUR, verificateur);
      this.d.stockage.setItem(CLE_DE_L_ETAT, etat);
    } catch {
      // Kept in memory: only a reload would lose them.
    }
    const connexion = `/account/bureau?code_challenge=${await defiDe(verificateur)}&state=${etat}`;
    this.adresse = creerUnCompte
      ? `${this.d.origine}/account/login?mode=register&next=${encodeURIComponent(connexion)}`
      : this.d.origine + connexion;
    await this.ouvrir();
  }

  // The sign-in page's address once a sign-in has begun: when the browser
  // cannot be started, the user can still open it by hand.
  get adresseDeConnexion(): string | null {
    return this.adresse;
  }

  rouvrir(): Promise<void> {
    return this.ouvrir();
  }

  private async ouvrir(): Promise<void> {
    if (this.adresse === null) return;
    try {
      await this.d.ouvrirUrl(this.adresse);
      this.etat.maj({ attente: true });
    } catch {
      this.etat.maj({ erreur: TEXTES_DU_NAVIGATEUR.navigateur });
    }
  }

  annuler(): void {
    this.etat.maj({ attente: false, erreur: null });
  }

  // Every link of the application's scheme passes here; only fresh sign-in
  // codes of the attempt under way (its state) go on, and never while signed in.
  recevoirDesLiens(liens: string[]): void {
    for (const lien of liens) {
      const rappel = rappelDuLien(lien);
      if (rappel === null || this.d.connecte() || rappel.etat !== lire(this.d.stockage, this.etatAttendu, CLE_DE_L_ETAT)) continue;
      if (!premiereFois(rappel.code, this.d.stockage)) continue;
      void this.echanger(rappel.code);
    }
  }

  // The user read the code on the page of their own attempt.
  coller(texte: string): boolean {
    const code = codeColle(texte);
    if (code === null) return false;
    void this.echanger(code);
    return true;
  }


  async echanger(code: string): Promise<void> {
    const verificateur = lire(this.d.stockage, this.verificateur, CLE_DU_VERIFICATEUR);
    if (verificateur === null) {
      this.etat.maj({ erreur: TEXTES_DU_NAVIGATEUR.sansVerificateur });
      return;
    }
    this.etat.maj({ echange: true, erreur: null });
    try {
      const r = await this.d.post<{ token: string; account: Compte }>('/api/mobile/auth/exchange', {
        code,
        code_verifier: verificateur,
      });
      this.verificateur = null;
      this.etatAttendu = null;
      try {
        this.d.stockage.removeItem(CLE_DU_VERIFICATEUR);
        this.d.stockage.removeItem(CLE_DE_L_ETAT);
      } catch {
        // Nothing more to forget.
      }
      this.etat.maj({ attente: false });
      await this.d.terminer(r.token, r.account);
    } catch (e) {
      // The verifier stays: another code of the same attempt may still come.
      this.etat.maj({ erreur: messageDEchange(e) });
    } finally {
      this.etat.maj({ echange: false });
    }
  }
}
